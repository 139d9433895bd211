import { useWizardStore } from '../useWizardStore';
import { ChoiceCard, StepFrame, inputClass } from './StepParts';

export function AppAccessStep() {
  const access = useWizardStore((s) => s.appAccess);
  const update = useWizardStore((s) => s.updateAppAccess);

  return (
    <StepFrame
      id="app-access"
      description="Google Play reviewers need to be able to access all parts of your app. If any features require a login or have restrictions, you'll need to provide test credentials."
    >
      <p className="rounded-lg border border-kst-info/30 bg-kst-info/10 px-4 py-3 text-xs text-kst-text-muted">
        Restricted access includes: username/password logins, 2-step verification, location-based access, memberships and subscriptions, or
        any actions required on another device. If reviewers can't access your app, it may be rejected or removed.
      </p>
      <div className="grid gap-3">
        <ChoiceCard
          selected={!access.requiresLogin}
          onSelect={() => update({ requiresLogin: false })}
          title="All functionality in my app is available without any access restrictions"
          text="Anyone can open your app and use every feature without signing in or meeting any special requirements."
        />
        <ChoiceCard
          selected={access.requiresLogin}
          onSelect={() => update({ requiresLogin: true })}
          title="All or some functionality in my app is restricted"
          text="Users need to log in, subscribe, or meet other requirements to access some or all features."
        />
      </div>

      {access.requiresLogin && (
        <div className="space-y-4 rounded-xl border border-kst-border bg-kst-surface p-4">
          <p className="text-xs text-kst-text-muted">
            Provide test credentials so Google reviewers can access your app. Use a dedicated test account — not your personal login. Make
            sure the account has access to all features.
          </p>
          <label className="block space-y-1">
            <span className="text-xs font-medium text-kst-text-muted">Test Username / Email</span>
            <input
              type="text"
              value={access.testUsername}
              placeholder="reviewer@example.com"
              onChange={(e) => update({ testUsername: e.target.value })}
              className={inputClass}
            />
          </label>
          <label className="block space-y-1">
            <span className="text-xs font-medium text-kst-text-muted">Test Password</span>
            <input
              type="text"
              autoComplete="off"
              spellCheck={false}
              value={access.testPassword}
              placeholder="TestPassword123"
              onChange={(e) => update({ testPassword: e.target.value })}
              className={`${inputClass} font-mono`}
            />
            <span className="text-xs text-kst-text-dim">Shown as plain text so you can copy-paste it later.</span>
          </label>
          <label className="block space-y-1">
            <span className="text-xs font-medium text-kst-text-muted">Additional Instructions (optional)</span>
            <textarea
              rows={3}
              value={access.accessInstructions}
              placeholder="e.g. After login, tap the gear icon to access settings. Premium features are unlocked on this test account."
              onChange={(e) => update({ accessInstructions: e.target.value })}
              className={inputClass}
            />
            <span className="text-xs text-kst-text-dim">Any special steps the reviewer needs to follow after logging in.</span>
          </label>
        </div>
      )}
    </StepFrame>
  );
}
