import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { useState } from 'react';
import { installFakeIpc, type FakeIpc } from '../../test/fakeIpc';
import { newDataTypeEntry, type DataTypeEntry } from '../dataSafetyTaxonomy';
import { invalidDeletionUrlText } from '../useAddressField';
import { PlayConsoleSetupGuide, type PlayConsoleSetupGuideProps } from './PlayConsoleSetupGuide';

type Section = Record<string, unknown>;

// Each test clicks through a modal of some hundred elements; on a busy machine that outlasts
// the default five seconds.
vi.setConfig({ testTimeout: 20_000 });

let ipc: FakeIpc;
let clipboardWorks: boolean;

beforeEach(() => {
  clipboardWorks = true;
  ipc = installFakeIpc((cmd) => {
    if (cmd === 'plugin:clipboard-manager|write_text') {
      if (!clipboardWorks) throw 'no clipboard';
      return null;
    }
    if (cmd === 'plugin:opener|open_url') return null;
    throw `Command ${cmd} not found`;
  });
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});
afterEach(() => {
  cleanup();
  ipc.uninstall();
  vi.restoreAllMocks();
});

const entry = (type: string, fields: Partial<DataTypeEntry> = {}): DataTypeEntry => ({ ...newDataTypeEntry(type), ...fields });

const baseSections = (): Omit<PlayConsoleSetupGuideProps, 'onClose' | 'onGoToEditor'> => ({
  appBasics: { appType: 'app', appName: 'Trail Notes', packageName: 'com.trail.notes' },
  contentRating: {},
  targetAudience: { targetAgeGroups: ['18+'], containsAds: false },
  dataSafety: { collectsData: false, dataTypes: [] },
  appAccess: { requiresLogin: false },
  declarations: {},
  privacyPolicy: { method: 'existing_url', existingUrl: 'https://trail.io/privacy' },
});

interface RenderOptions {
  sections?: Partial<Record<keyof ReturnType<typeof baseSections>, unknown>>;
  editable?: boolean;
}

/** The guide the way its callers hold it: data-safety changes merge into the caller's section. */
function renderGuide({ sections = {}, editable = true }: RenderOptions = {}) {
  const updates: Section[] = [];
  const onClose = vi.fn();
  const onGoToEditor = vi.fn();
  let latest: Section = {};
  function Holder() {
    const initial = { ...baseSections(), ...sections } as ReturnType<typeof baseSections>;
    const [dataSafety, setDataSafety] = useState<Section>(initial.dataSafety);
    latest = dataSafety;
    return (
      <PlayConsoleSetupGuide
        {...initial}
        dataSafety={dataSafety}
        onClose={onClose}
        onGoToEditor={onGoToEditor}
        onUpdateDataSafety={
          editable
            ? (changes) => {
                updates.push(changes);
                setDataSafety((current) => ({ ...current, ...changes }));
              }
            : undefined
        }
      />
    );
  }
  const view = render(<Holder />);
  return { view, updates, onClose, onGoToEditor, dataSafety: () => latest };
}

const titles = [
  'Set Privacy Policy',
  'App Access',
  'Ads',
  'Content Rating',
  'Target Audience',
  'Data Safety',
  'Government Apps',
  'Financial Features',
  'Health',
  'Store Settings',
  'Store Listing',
];
const cardOf = (n: number) => screen.getByRole('region', { name: `${n}. ${titles[n - 1]}` });
const tick = (n: number) => fireEvent.click(within(cardOf(n)).getByRole('button', { name: /^Mark (complete|incomplete)$/ }));
const expandButton = (n: number) => within(cardOf(n)).getByRole('button', { name: new RegExp(`${n}\\. `) });

describe('progress and ticking', () => {
  it('counts only the nine manual cards and switches the footer once all are ticked', () => {
    const { onClose, onGoToEditor } = renderGuide();
    expect(screen.getByTestId('guide-progress')).toHaveTextContent('0/9');
    for (const n of [10, 11, 1, 2, 3, 4, 5, 6, 7]) tick(n);
    expect(screen.getByTestId('guide-progress')).toHaveTextContent('7/9');
    expect(screen.queryByText('All manual steps complete!')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: "I'll finish later" }));
    expect(onClose).toHaveBeenCalledTimes(1);
    fireEvent.click(screen.getByRole('button', { name: 'Skip to Listing Editor →' }));
    expect(onGoToEditor).toHaveBeenCalledTimes(1);

    tick(8);
    tick(9);
    expect(screen.getByTestId('guide-progress')).toHaveTextContent('9/9');
    expect(screen.getByText('All manual steps complete!')).toBeInTheDocument();
    expect(screen.getByText('The editor will push your listing, images, and AAB to Google Play.')).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: "I'll finish later" })).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Continue to Listing Editor →' }));
    expect(onGoToEditor).toHaveBeenCalledTimes(2);
  });

  it('collapses a card on ticking, expands it on unticking, and starts every opening unticked', () => {
    const { view } = renderGuide();
    expect(expandButton(3)).toHaveAttribute('aria-expanded', 'true');
    fireEvent.click(within(cardOf(3)).getByRole('button', { name: "Done — I've entered this ✓" }));
    expect(expandButton(3)).toHaveAttribute('aria-expanded', 'false');
    expect(within(cardOf(3)).getByRole('button', { name: 'Mark incomplete' })).toHaveAttribute('title', 'Mark incomplete');
    expect(within(cardOf(3)).getByText('3. Ads')).toHaveClass('line-through');
    fireEvent.click(expandButton(3));
    fireEvent.click(within(cardOf(3)).getByRole('button', { name: 'Undo' }));
    expect(expandButton(3)).toHaveAttribute('aria-expanded', 'true');
    tick(4);
    expect(expandButton(4)).toHaveAttribute('aria-expanded', 'false');
    // API cards have no "Done" button.
    expect(within(cardOf(10)).queryByRole('button', { name: /Done/ })).toBeNull();

    view.unmount();
    renderGuide();
    expect(screen.getByTestId('guide-progress')).toHaveTextContent('0/9');
    expect(screen.queryAllByRole('button', { name: 'Mark incomplete' })).toHaveLength(0);
    expect(expandButton(4)).toHaveAttribute('aria-expanded', 'true');
  });

  it('opens the console through the opener and puts the divider after card 9', () => {
    renderGuide();
    fireEvent.click(screen.getByRole('button', { name: 'Open Google Play Console' }));
    return waitFor(() => expect(ipc.callsOf('plugin:opener|open_url')[0]?.args).toMatchObject({ url: 'https://play.google.com/console' })).then(() => {
      const separator = screen.getByRole('separator');
      expect(separator).toHaveTextContent('Handled by Kestrava');
      expect(cardOf(9).compareDocumentPosition(separator) & Node.DOCUMENT_POSITION_FOLLOWING).toBeTruthy();
      expect(separator.compareDocumentPosition(cardOf(10)) & Node.DOCUMENT_POSITION_FOLLOWING).toBeTruthy();
    });
  });
});

describe('card answers', () => {
  it.each([
    [{ method: 'notion_auto', notionUrl: 'https://trail.notion.site/p' }, 'https://trail.notion.site/p'],
    [{ method: 'notion_auto', notionUrl: null, existingUrl: 'https://old' }, null],
    [{ method: 'existing_url', existingUrl: '' }, null],
    // Text Only: the user hosts the text, so an address left from an earlier Notion page is not it.
    [{ method: 'text_only', notionUrl: 'https://trail.notion.site/earlier', existingUrl: 'https://trail.notion.site/earlier' }, null],
  ])('card 1 for %j', (privacyPolicy, url) => {
    renderGuide({ sections: { privacyPolicy } });
    const card = cardOf(1);
    if (url) {
      expect(within(card).getByText(url)).toBeInTheDocument();
    } else {
      expect(card).toHaveTextContent("No URL set — go back to the wizard's Privacy Policy step to generate one");
      expect(card).not.toHaveTextContent('Settings');
    }
  });

  it('shows the app name, else the package, and the category for games', () => {
    const { view } = renderGuide({ sections: { appBasics: { appType: 'game', appName: '', packageName: 'com.g.x' } } });
    expect(screen.getByText('com.g.x')).toBeInTheDocument();
    expect(cardOf(4)).toHaveTextContent('CategoryGame');
    expect(cardOf(10)).toHaveTextContent('App or gameGame');
    view.unmount();
    renderGuide({ sections: { appBasics: { appName: 'Trail Notes' } } });
    expect(cardOf(4)).toHaveTextContent('CategoryAll Other App Types');
    expect(cardOf(4)).toHaveTextContent('Step 2: Questionnaire — All Other App Types');
    expect(cardOf(10)).toHaveTextContent('App or gameApp');
  });

  it('answers Yes for one true field and takes the news answer from the declarations', () => {
    renderGuide({ sections: { contentRating: { hasDataSharing: true }, declarations: { isNewsApp: true } } });
    const card = cardOf(4);
    expect(card).toHaveTextContent(/Online Content — .*\?Yes/);
    expect(card).toHaveTextContent(/Downloaded App — .*\?No/);
    expect(card).toHaveTextContent('Is the app primarily a news or educational product?Yes');
    expect(card).toHaveTextContent('Miscellaneous');
  });

  it('lists test credentials that are set and leaves out an empty password', () => {
    renderGuide({ sections: { appAccess: { requiresLogin: true, testUsername: 'reviewer@trail.io', testPassword: '' } } });
    const card = cardOf(2);
    expect(card).toHaveTextContent('All or some functionality in my app is restricted');
    expect(within(card).getByText('Username')).toBeInTheDocument();
    expect(within(card).getByText('reviewer@trail.io')).toBeInTheDocument();
    expect(within(card).queryByText('Password')).toBeNull();
    expect(within(card).queryByText('Instructions')).toBeNull();
  });

  it.each([
    [{ targetAgeGroups: [], isChildDirected: false }, '18 and over', false],
    [{ targetAgeGroups: ['13-15', '18+'], isChildDirected: true }, '13-15, 18+', true],
  ])('target audience %j', (targetAudience, answer, warns) => {
    renderGuide({ sections: { targetAudience } });
    expect(cardOf(5)).toHaveTextContent(`Target age group${answer}`);
    expect(cardOf(5).textContent?.includes('Your app targets children')).toBe(warns);
  });

  it('shows financial and health features as the console lists them', () => {
    const { view } = renderGuide({
      sections: { dataSafety: { financialFeatures: [], noFinancialFeatures: false, healthFeatures: ['other_health', 'unknown_health'] } },
    });
    expect(within(cardOf(8)).getByText('Check the features your app provides:')).toBeInTheDocument();
    expect(within(cardOf(8)).queryByRole('list', { name: 'Financial features to check' })).toBeNull();
    const other = within(cardOf(9)).getByRole('group', { name: 'Other' });
    expect(other).toHaveTextContent('✓ Other');
    expect(cardOf(9)).not.toHaveTextContent('unknown_health');
    expect(cardOf(9)).toHaveTextContent('Click Save, then complete the Regional requirements step if prompted');
    view.unmount();

    renderGuide({ sections: { dataSafety: { financialFeatures: ['insurance', 'goat_loans'], noFinancialFeatures: true, noHealthFeatures: true } } });
    const list = within(cardOf(8)).getByRole('list', { name: 'Financial features to check' });
    expect(within(list).getAllByRole('listitem').map((li) => li.textContent)).toEqual(['✓ Insurance', '✓ goat_loans']);
    expect(cardOf(9)).toHaveTextContent('✓ "My app does not have any health features"');
  });
});

describe('data safety card', () => {
  const collecting = (dataTypes: unknown, extra: Section = {}) => ({
    sections: { dataSafety: { collectsData: true, encryptsInTransit: true, dataTypes, ...extra } },
  });
  const step3 = () => within(cardOf(6)).getByText('Step 3: Data types').parentElement!;
  const step4 = () => within(cardOf(6)).getByText('Step 4: Data usage and handling').parentElement!;

  it('ticks SMS or MMS for an "SMS" entry and configures it with that entry’s answers', () => {
    renderGuide(collecting([entry('SMS', { shared: true, isEphemeral: true, sharingPurposes: ['Analytics'], purpose: 'App functionality' })]));
    const messages = within(step3()).getByRole('group', { name: 'Messages' });
    expect(within(messages).getByText('SMS or MMS')).toHaveAttribute('data-matched', 'true');
    expect(messages).toHaveTextContent('1/3');
    expect(step3()).toHaveTextContent('Based on your wizard entries, check the items highlighted below.');
    expect(step3()).toHaveTextContent('Tip: Items marked with ✓ are auto-detected');

    const group = within(step4()).getByRole('group', { name: 'Messages' });
    expect(group).toHaveTextContent('MESSAGES');
    expect(group).toHaveTextContent('1 type');
    const sms = within(group).getByRole('group', { name: 'SMS or MMS' });
    const chosen = [...sms.querySelectorAll('[data-chosen]')].map((n) => n.textContent?.trim());
    expect(chosen).toEqual(['Collected', 'Shared', 'Yes, processed ephemerally', 'Data collection is required']);
    expect(sms).toHaveTextContent('"Why is this user data collected?"App functionality');
    expect(sms).toHaveTextContent('"Why is this user data shared?"Analytics');
  });

  it('matches typed names, lists each type once from its first entry, and warns about unmatched entries', () => {
    renderGuide(
      collecting([
        entry('User email', { collectionPurposes: ['Account management'] }),
        entry('Email address', { collectionPurposes: ['Personalization'], isOptional: true }),
        entry('Call logs'),
        entry('Photos', { collected: false, shared: false }),
        entry('Precise location'),
      ]),
    );
    expect(within(step3()).getByRole('group', { name: 'Location' })).toHaveTextContent('1/2');
    expect(within(within(step3()).getByRole('group', { name: 'Photos and videos' })).getByText('Photos')).not.toHaveAttribute('data-matched');

    const personal = within(step4()).getByRole('group', { name: 'Personal info' });
    const emails = within(personal).getAllByRole('group', { name: 'Email address' });
    expect(emails).toHaveLength(1);
    expect(emails[0]).toHaveTextContent('Account management');
    expect(emails[0]).not.toHaveTextContent('Personalization');
    expect(within(step4()).queryByRole('group', { name: 'Photos and videos' })).toBeNull();
    expect(within(step4()).getByRole('note')).toHaveTextContent('Call logs');
    expect(step4()).not.toHaveTextContent('No data types to configure.');
  });

  it('says so when nothing could be matched, and when nothing is declared', () => {
    const { view } = renderGuide(collecting([entry('Call logs')]));
    expect(step3()).toHaveTextContent("Your data types couldn't be auto-matched to console categories.");
    expect(step3()).not.toHaveTextContent('Tip:');
    view.unmount();
    renderGuide(collecting([entry('Photos', { collected: false })]));
    expect(step3()).not.toHaveTextContent("couldn't be auto-matched");
    expect(step3()).not.toHaveTextContent('Based on your wizard entries');
    expect(step4()).toHaveTextContent('No data types to configure.');
  });

  it('answers the collection questions from the section', () => {
    renderGuide(
      collecting([], {
        encryptsInTransit: false,
        accountCreationMethods: ['oauth'],
        allowsDeletion: true,
        deletionUrl: 'https://trail.io/delete',
        dataDeleteWithoutAccount: 'auto_90_days',
      }),
    );
    const step2 = within(cardOf(6)).getByText('Step 2: Data collection and security').parentElement!;
    expect(step2).toHaveTextContent('Is all of the user data collected by your app encrypted in transit?No');
    expect(step2).toHaveTextContent('CheckOAuth');
    expect(within(step2).getByText('https://trail.io/delete')).toBeInTheDocument();
    expect(step2).toHaveTextContent('No, but user data is automatically deleted within 90 days');
  });
});

describe('data-safety editing', () => {
  it('opens the compact editor from "No", adds only missing quick-add types and sends collectsData on Done', () => {
    const { updates, dataSafety } = renderGuide({ sections: { dataSafety: { collectsData: false, dataTypes: [entry('Diagnostics', { shared: true })] } } });
    expect(cardOf(6)).toHaveTextContent('Are you sure?');
    fireEvent.click(screen.getByRole('button', { name: 'Actually, my app does collect data — let me fill this out' }));
    const add = screen.getByRole('button', { name: '+ Crash reports & analytics' });
    fireEvent.click(add);
    expect((dataSafety().dataTypes as DataTypeEntry[]).map((e) => [e.type, e.shared])).toEqual([
      ['Diagnostics', true],
      ['Crash logs', false],
      ['App interactions', false],
    ]);
    expect(screen.getByRole('button', { name: '✓ Crash reports & analytics' })).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: '✓ Crash reports & analytics' }));
    expect(dataSafety().dataTypes).toHaveLength(3);

    fireEvent.click(screen.getByRole('button', { name: 'Done editing' }));
    expect(updates.at(-1)).toEqual({ collectsData: true });
    expect(screen.queryByRole('button', { name: 'Done editing' })).toBeNull();
    expect(cardOf(6)).toHaveTextContent('Step 3: Data types');
  });

  it('removes every entry of a type with its chip, and edits the switches and account methods', () => {
    const { dataSafety } = renderGuide({
      sections: { dataSafety: { collectsData: false, encryptsInTransit: true, dataTypes: [entry('Name'), entry('Photos'), entry('Name', { shared: true })] } },
    });
    fireEvent.click(screen.getByRole('button', { name: /Actually, my app does collect data/ }));
    fireEvent.click(screen.getByRole('button', { name: 'Remove Name' }));
    expect((dataSafety().dataTypes as DataTypeEntry[]).map((e) => e.type)).toEqual(['Photos']);

    fireEvent.click(screen.getByRole('switch', { name: 'All data encrypted in transit? (HTTPS)' }));
    expect(dataSafety().encryptsInTransit).toBe(false);
    fireEvent.click(screen.getByRole('switch', { name: 'Users can request data deletion?' }));
    fireEvent.change(screen.getByLabelText('Delete account URL'), { target: { value: 'https://trail.io/del' } });
    fireEvent.blur(screen.getByLabelText('Delete account URL'));
    fireEvent.click(screen.getByLabelText('Auto-deleted within 90 days'));
    expect(dataSafety()).toMatchObject({ allowsDeletion: true, deletionUrl: 'https://trail.io/del', dataDeleteWithoutAccount: 'auto_90_days' });

    fireEvent.click(screen.getByLabelText('OAuth'));
    expect(dataSafety()).toMatchObject({ accountCreationMethods: ['oauth'], noAccountCreation: false });
    fireEvent.click(screen.getByLabelText('My app does not allow users to create an account'));
    expect(dataSafety()).toMatchObject({ accountCreationMethods: [], noAccountCreation: true });
    expect(screen.getByLabelText('OAuth')).toBeDisabled();

    fireEvent.click(screen.getByRole('button', { name: 'Browse all categories ▾' }));
    fireEvent.click(screen.getByRole('checkbox', { name: 'Precise location' }));
    // Location now holds one of its two types, as Photos and videos does.
    expect(screen.getAllByText('(1/2)')).toHaveLength(2);
    fireEvent.click(screen.getByRole('checkbox', { name: 'Photos' }));
    expect((dataSafety().dataTypes as DataTypeEntry[]).map((e) => e.type)).toEqual(['Precise location']);
    expect(screen.getByRole('button', { name: 'Hide full list ▴' })).toBeInTheDocument();
  });

  // Each step: what is typed and how the field is left ('type' only types); then the address
  // stored and whether the field shows the error.
  it.each<[string, Array<[string, 'type' | 'enter' | 'blur']>, string, boolean]>([
    ['typing stores nothing', [['https://trail.io/d', 'type']], 'https://old.io/del', false],
    ['Enter stores the trimmed address', [['  https://trail.io/del  ', 'enter']], 'https://trail.io/del', false],
    ['leaving the field stores it', [['http://trail.io/del', 'blur']], 'http://trail.io/del', false],
    ['a bare host is refused', [['trail.io/del', 'blur']], 'https://old.io/del', true],
    ['a script address is refused', [['javascript:alert(1)', 'enter']], 'https://old.io/del', true],
    ['a mail address is refused', [['mailto:a@trail.io', 'blur']], 'https://old.io/del', true],
    ['a refused address, then a good one', [['ftp://trail.io', 'enter'], ['https://trail.io/ok', 'enter']], 'https://trail.io/ok', false],
    ['an emptied field clears the address', [['  ', 'blur']], '', false],
  ])('delete-account address: %s', (_name, steps, stored, showsError) => {
    const { updates, dataSafety } = renderGuide({
      sections: { dataSafety: { collectsData: false, allowsDeletion: true, deletionUrl: 'https://old.io/del', dataTypes: [] } },
    });
    fireEvent.click(screen.getByRole('button', { name: /Actually, my app does collect data/ }));
    const field = screen.getByLabelText('Delete account URL');
    expect(field).toHaveValue('https://old.io/del');
    for (const [text, leave] of steps) {
      fireEvent.change(field, { target: { value: text } });
      if (leave === 'enter') fireEvent.keyDown(field, { key: 'Enter' });
      if (leave === 'blur') fireEvent.blur(field);
    }
    expect(dataSafety().deletionUrl).toBe(stored);
    expect(updates.filter((u) => 'deletionUrl' in u).map((u) => u.deletionUrl)).toEqual(stored === 'https://old.io/del' ? [] : [stored]);
    if (showsError) expect(screen.getByRole('alert')).toHaveTextContent(invalidDeletionUrlText);
    else expect(screen.queryByRole('alert')).toBeNull();
  });

  it('offers no editing without an update action', () => {
    renderGuide({ editable: false });
    expect(screen.queryByText('Ask Your AI to Auto-Fill Data Safety')).toBeNull();
    expect(screen.queryByRole('button', { name: /Actually, my app does collect data/ })).toBeNull();
    expect(cardOf(6)).toHaveTextContent('Are you sure?');
  });

  it('opens Ask Your AI with the app label from the AI card', () => {
    renderGuide();
    fireEvent.click(screen.getByText('Ask Your AI to Auto-Fill Data Safety'));
    expect(screen.getByText(/Trail Notes/, { selector: 'pre, code, textarea, p, div' })).toBeInTheDocument();
    expect(screen.getAllByRole('dialog').length).toBeGreaterThan(1);
  });
});

describe('damaged input and copying', () => {
  it('renders sections and lists of the wrong type as empty', () => {
    renderGuide({
      sections: {
        appBasics: 'broken',
        contentRating: null,
        targetAudience: { targetAgeGroups: 5 },
        dataSafety: { collectsData: true, dataTypes: 'x', accountCreationMethods: { a: 1 } },
        appAccess: [],
        privacyPolicy: 42,
      },
    });
    expect(cardOf(5)).toHaveTextContent('Target age group18 and over');
    expect(cardOf(6)).toHaveTextContent('No data types to configure.');
    expect(cardOf(6)).toHaveTextContent('No account creation methods selected in wizard.');
    expect(cardOf(1)).toHaveTextContent('No URL set');
  });

  it('skips a null entry among the data types', () => {
    renderGuide({ sections: { dataSafety: { collectsData: true, dataTypes: [null, entry('Photos'), 7] } } });
    expect(within(cardOf(6)).getAllByRole('group', { name: 'Photos and videos' })).toHaveLength(2);
    expect(within(cardOf(6)).getByRole('group', { name: 'Photos' })).toHaveTextContent('Collected');
  });

  it('shows the check mark only after a copy that worked, and copies the value exactly', async () => {
    const value = '  https://trail.io/privacy?x=<b>1</b>  ';
    renderGuide({ sections: { privacyPolicy: { method: 'existing_url', existingUrl: value } } });
    expect(document.querySelector('b')).toBeNull();
    const copy = within(cardOf(1)).getByRole('button', { name: 'Copy Privacy policy URL' });
    expect(copy).toHaveAttribute('title', 'Copy to clipboard');
    clipboardWorks = false;
    fireEvent.click(copy);
    await ipc.settled();
    expect(within(cardOf(1)).queryByLabelText('Copied')).toBeNull();
    clipboardWorks = true;
    fireEvent.click(copy);
    expect(await within(cardOf(1)).findByLabelText('Copied')).toBeInTheDocument();
    expect(ipc.callsOf('plugin:clipboard-manager|write_text').at(-1)?.args).toMatchObject({ text: value });
  });

  it('links out nowhere through an href', () => {
    renderGuide({ sections: { dataSafety: { collectsData: true, deletionUrl: 'https://trail.io/delete', allowsDeletion: true } } });
    expect(document.querySelectorAll('a[href]')).toHaveLength(0);
  });
});
