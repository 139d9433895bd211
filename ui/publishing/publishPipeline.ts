// The publish run: one Google Play edit taken through ten steps, with its audit entries and its
// publish log. Plain functions over the command wrappers and database operations they are given,
// so the whole run can be driven against fakes as well as the real core.

import { formatWhole } from '../api/figures';
import { classifyError, errorText, needsPlayConsole, playConsoleUrl } from '../errors/index';
import type { DraftAssets, DraftRelease } from './listingDraft';
import { valueOrThrow, type TableRead } from '../db/storedRead';

export const PUBLISH_STEPS = [
  { id: 'create-edit', label: 'Creating edit session' },
  { id: 'update-listing', label: 'Updating store listing' },
  { id: 'update-details', label: 'Updating app details' },
  { id: 'upload-icon', label: 'Uploading app icon' },
  { id: 'upload-feature', label: 'Uploading feature graphic' },
  { id: 'upload-screenshots', label: 'Uploading screenshots' },
  { id: 'upload-aab', label: 'Uploading AAB bundle' },
  { id: 'set-track', label: 'Setting release track' },
  { id: 'validate', label: 'Validating edit' },
  { id: 'commit', label: 'Committing changes' },
] as const;

export const BUNDLE_SUB_LABEL = 'Large bundles may take 1–2 minutes';
const LISTING_LANGUAGE = 'en-US';
const COMMIT_STEP = 9;

export type StepStatus = 'pending' | 'running' | 'done' | 'error' | 'skipped';

export interface PublishStepRecord {
  id: string;
  label: string;
  status: StepStatus;
  errorMessage?: string;
  subLabel?: string;
  actionUrl?: string;
}

export function pendingSteps(): PublishStepRecord[] {
  return PUBLISH_STEPS.map((s) => ({ id: s.id, label: s.label, status: 'pending' }));
}

/** The draft as it was when the run started; the run never reads the live store. */
export interface PublishDraft {
  packageName: string;
  appName: string;
  shortDescription: string;
  fullDescription: string;
  contactEmail: string;
  contactPhone: string;
  contactWebsite: string;
  assets: DraftAssets;
  release: DraftRelease;
}

export interface DeveloperContacts {
  developerEmail: string;
  developerPhone: string;
  developerWebsite: string;
}

export interface PublishApi {
  createEdit(packageName: string): Promise<{ id: string }>;
  updateListing(
    packageName: string,
    editId: string,
    listing: { language: string; title: string; shortDescription: string; fullDescription: string },
  ): Promise<unknown>;
  updateAppDetails(
    packageName: string,
    editId: string,
    details: {
      contactEmail: string;
      contactPhone: string;
      contactWebsite: string;
      defaultLanguage: string;
    },
  ): Promise<unknown>;
  uploadImage(packageName: string, editId: string, imageType: string, filePath: string): Promise<unknown>;
  deleteImage(packageName: string, editId: string, imageType: string): Promise<unknown>;
  uploadBundle(
    packageName: string,
    editId: string,
    aabPath: string,
  ): Promise<{ versionCode?: number | null } | null | undefined>;
  updateTrack(
    packageName: string,
    editId: string,
    track: string,
    versionCode: string,
    userFraction?: number,
  ): Promise<unknown>;
  validateEdit(packageName: string, editId: string): Promise<unknown>;
  commitEdit(packageName: string, editId: string): Promise<unknown>;
}

export interface PublishLogInput {
  packageName: string;
  track: string;
  status: 'success' | 'error';
  errorMessage?: string;
}

export interface PublishRecords {
  addAuditEntry(action: string, details?: string, packageName?: string): Promise<unknown>;
  addPublishLog(entry: PublishLogInput): Promise<unknown>;
  /** Removes the stored draft after a successful run; started, not awaited. */
  deleteDraft(packageName: string): Promise<unknown>;
}

export interface PublishDeps {
  api: PublishApi;
  records: PublishRecords;
}

export interface PublishOutcome {
  success: boolean;
  /** Index of the failed step, or null after a successful run. */
  failedStep: number | null;
}

/** The track a run is logged and audited under. */
export function effectiveTrack(track: string): string {
  return track.trim() === '' ? 'internal' : track;
}

/** Fraction of users for a staged rollout; a full rollout sends none, whatever the track. */
export function userFractionFor(rolloutPercentage: number): number | undefined {
  return rolloutPercentage < 100 ? rolloutPercentage / 100 : undefined;
}

/** Cuts a text to at most `max` UTF-16 units without leaving half of a surrogate pair. */
export function truncateText(text: string, max: number): string {
  if (text.length <= max) return text;
  let cut = text.slice(0, max);
  const last = cut.charCodeAt(cut.length - 1);
  if (last >= 0xd800 && last <= 0xdbff) cut = cut.slice(0, -1);
  return cut;
}

function orSetting(value: string, fallback: string): string {
  return value.trim() === '' ? fallback : value;
}

function isEmpty(value: string): boolean {
  return value.trim() === '';
}

/** Bookkeeping writes never fail the run; their failures go to the console only. */
async function quietly(what: string, write: () => Promise<unknown>): Promise<boolean> {
  try {
    await write();
    return true;
  } catch (e) {
    console.warn(`[Kestrava] ${what} failed:`, e);
    return false;
  }
}

/** The one line shown under a failed step, and the console address when the error calls for it. */
export function describeStepError(text: string): { errorMessage: string; actionUrl?: string } {
  const c = classifyError(text);
  const errorMessage = `${c.title}: ${c.message}${c.action ? ` ${c.action}` : ''}`;
  const actionUrl = needsPlayConsole(text) ? (c.actionUrl ?? playConsoleUrl) : undefined;
  return { errorMessage, actionUrl };
}

const SKIPPED = Symbol('skipped');
type StepAction = () => Promise<typeof SKIPPED | void>;

/**
 * Runs the ten steps for `draft`, reporting every change of the step list through `onUpdate`
 * (always a fresh array). Never rejects: every failure ends on its step.
 */
export async function runPublish(
  deps: PublishDeps,
  draft: PublishDraft,
  developer: DeveloperContacts,
  onUpdate: (steps: PublishStepRecord[]) => void,
): Promise<PublishOutcome> {
  const { api, records } = deps;
  const pkg = draft.packageName;
  const track = effectiveTrack(draft.release.track);
  let steps = pendingSteps();
  const update = (
    i: number,
    status: StepStatus,
    extra: { errorMessage?: string; actionUrl?: string; subLabel?: string } = {},
  ) => {
    const old = steps[i];
    steps = steps.map((s, j) =>
      j === i
        ? {
            id: old.id,
            label: old.label,
            status,
            errorMessage: extra.errorMessage,
            actionUrl: extra.actionUrl,
            subLabel: extra.subLabel ?? old.subLabel,
          }
        : s,
    );
    onUpdate(steps);
  };

  await quietly('Audit entry', () => records.addAuditEntry('publish_started', `Track: ${track}`, pkg));
  onUpdate(steps);

  let editId = '';
  let versionCode = '';
  const { assets, release } = draft;

  const actions: StepAction[] = [
    async () => {
      const edit = await api.createEdit(pkg);
      editId = edit.id;
    },
    async () => {
      await api.updateListing(pkg, editId, {
        language: LISTING_LANGUAGE,
        title: draft.appName,
        shortDescription: draft.shortDescription,
        fullDescription: draft.fullDescription,
      });
    },
    async () => {
      await api.updateAppDetails(pkg, editId, {
        contactEmail: orSetting(draft.contactEmail, developer.developerEmail),
        contactPhone: orSetting(draft.contactPhone, developer.developerPhone),
        contactWebsite: orSetting(draft.contactWebsite, developer.developerWebsite),
        defaultLanguage: LISTING_LANGUAGE,
      });
    },
    async () => {
      if (isEmpty(assets.iconPath)) return SKIPPED;
      await api.uploadImage(pkg, editId, 'icon', assets.iconPath);
    },
    async () => {
      if (isEmpty(assets.featureGraphicPath)) return SKIPPED;
      await api.uploadImage(pkg, editId, 'featureGraphic', assets.featureGraphicPath);
    },
    async () => {
      if (assets.screenshotPaths.length === 0) return SKIPPED;
      // Local screenshots replace the whole remote set; a failed clean-up still lets them upload.
      await quietly('Deleting old screenshots', () => api.deleteImage(pkg, editId, 'phoneScreenshots'));
      for (const path of assets.screenshotPaths) {
        await api.uploadImage(pkg, editId, 'phoneScreenshots', path);
      }
    },
    async () => {
      if (isEmpty(release.aabPath)) return SKIPPED;
      const result = await api.uploadBundle(pkg, editId, release.aabPath);
      const code = result?.versionCode;
      versionCode = typeof code === 'number' && code !== 0 ? formatWhole(code) : '';
    },
    async () => {
      if (isEmpty(release.track) || isEmpty(release.aabPath) || versionCode === '') return SKIPPED;
      await api.updateTrack(pkg, editId, release.track, versionCode, userFractionFor(release.rolloutPercentage));
    },
    async () => {
      await api.validateEdit(pkg, editId);
    },
    async () => {
      await api.commitEdit(pkg, editId);
    },
  ];

  for (let i = 0; i < actions.length; i++) {
    const subLabel = i === 6 && !isEmpty(release.aabPath) ? BUNDLE_SUB_LABEL : undefined;
    update(i, 'running', { subLabel });
    try {
      const outcome = await actions[i]();
      update(i, outcome === SKIPPED ? 'skipped' : 'done');
    } catch (e) {
      const text = errorText(e);
      update(i, 'error', describeStepError(text));
      await quietly('Audit entry', () =>
        records.addAuditEntry('publish_failed', `Step ${formatWhole(i)}: ${truncateText(text, 200)}`, pkg),
      );
      if (i !== COMMIT_STEP) return { success: false, failedStep: i };
      await finishRun(records, pkg, track, false);
      return { success: false, failedStep: i };
    }
  }

  await finishRun(records, pkg, track, true);
  void records.deleteDraft(pkg).catch((e) => console.warn('[Kestrava] Deleting the draft failed:', e));
  return { success: true, failedStep: null };
}

async function finishRun(records: PublishRecords, pkg: string, track: string, success: boolean) {
  const logged = await quietly('Publish log', () =>
    records.addPublishLog(
      success
        ? { packageName: pkg, track, status: 'success' }
        : { packageName: pkg, track, status: 'error', errorMessage: 'Publish failed at commit step' },
    ),
  );
  if (!logged) return;
  await quietly('Audit entry', () =>
    success
      ? records.addAuditEntry('publish_success', `Track: ${track}`, pkg)
      : records.addAuditEntry('publish_failed', 'Failed at commit step', pkg),
  );
}

export interface ApprovalRequestRow {
  packageName: string;
  status?: string;
}

export interface ApprovalRecords {
  getApprovalRequests(status?: string): Promise<TableRead<ApprovalRequestRow[]>>;
  createApprovalRequest(packageName: string, track: string): Promise<unknown>;
  addAuditEntry(action: string, details?: string, packageName?: string): Promise<unknown>;
}

/**
 * The approval gate in front of a run. With approvals required and none approved for this app,
 * a pending request is filed and the run must not start. A failure to read or file requests
 * rejects, so the caller never publishes past a gate it could not check.
 */
export async function passApprovalGate(
  records: ApprovalRecords,
  approvalRequired: boolean,
  packageName: string,
  track: string,
): Promise<'proceed' | 'requested'> {
  if (!approvalRequired) return 'proceed';
  const approved = valueOrThrow(await records.getApprovalRequests('approved'));
  if (approved.some((r) => r.packageName === packageName)) return 'proceed';
  const requestTrack = effectiveTrack(track);
  await records.createApprovalRequest(packageName, requestTrack);
  await quietly('Audit entry', () =>
    records.addAuditEntry('approval_requested', `Track: ${requestTrack}`, packageName),
  );
  return 'requested';
}

/** Finished = done or skipped; the dialog's progress and header are read from this. */
export function publishProgress(steps: PublishStepRecord[]) {
  const finished = steps.filter((s) => s.status === 'done' || s.status === 'skipped').length;
  const failed = steps.find((s) => s.status === 'error');
  const running = steps.find((s) => s.status === 'running');
  const total = steps.length;
  return {
    finished,
    total,
    percent: total === 0 ? 0 : Math.round((finished / total) * 100),
    failed,
    running,
    succeeded: total > 0 && finished === total,
    ended: (total > 0 && finished === total) || failed !== undefined,
  };
}
