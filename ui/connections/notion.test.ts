import { afterEach, describe, expect, it, vi } from 'vitest';
import { installSqliteShell, type SqliteShell } from '../test/sqliteShell';

let shell: SqliteShell | undefined;
afterEach(() => {
  shell?.close();
  shell = undefined;
});

async function setUp(settings: Record<string, string>, otherCommands: (cmd: string, args: Record<string, unknown>) => unknown) {
  shell = installSqliteShell({ otherCommands });
  vi.resetModules();
  const db = await import('../db');
  for (const [key, value] of Object.entries(settings)) await db.setSetting(key, value);
  return import('./notion');
}

const configured = { notionToken: 'secret_abc', notionPageId: 'parent-1234' };

describe('publishToNotion', () => {
  it('creates the page under the saved parent, appends the text and answers the URL', async () => {
    const notion = await setUp(configured, (cmd) => {
      if (cmd === 'notion_create_page') return { pageId: 'new-page', url: 'https://notion.example/new-page' };
      if (cmd === 'notion_append_blocks') return null;
      throw `Command ${cmd} not found`;
    });
    expect(await notion.publishToNotion('Privacy Policy', 'Line one\nLine two')).toBe('https://notion.example/new-page');
    const calls = shell!.ipc.calls.filter((c) => !c.cmd.startsWith('plugin:sql'));
    expect(calls).toEqual([
      { cmd: 'notion_create_page', args: { token: 'secret_abc', parentPageId: 'parent-1234', title: 'Privacy Policy' } },
      { cmd: 'notion_append_blocks', args: { token: 'secret_abc', pageId: 'new-page', textContent: 'Line one\nLine two' } },
    ]);
  });

  it.each([
    [{}, 'Notion token not configured. Go to Settings.'],
    [{ notionToken: 'secret_abc' }, 'Notion page ID not configured. Go to Settings.'],
    [{ notionToken: '', notionPageId: 'parent-1234' }, 'Notion token not configured. Go to Settings.'],
  ])('with settings %j fails before any command: %s', async (settings, message) => {
    const notion = await setUp(settings, () => {
      throw 'no command expected';
    });
    await expect(notion.publishToNotion('T', 'x')).rejects.toThrow(message);
    expect(shell!.ipc.calls.filter((c) => !c.cmd.startsWith('plugin:sql'))).toEqual([]);
  });

  it('passes a failing append on unchanged', async () => {
    const notion = await setUp(configured, (cmd) => {
      if (cmd === 'notion_create_page') return { pageId: 'p', url: 'u' };
      throw 'Notion append error (400): {"message":"body failed validation"}';
    });
    await expect(notion.publishToNotion('T', 'x')).rejects.toBe(
      'Notion append error (400): {"message":"body failed validation"}',
    );
  });
});

describe('testNotionConnection', () => {
  it.each([true, false])('answers the command\'s %s', async (answer) => {
    const notion = await setUp({}, (cmd, args) => {
      expect(cmd).toBe('notion_test_connection');
      expect(args).toEqual({ token: 'tok', pageId: 'page' });
      return answer;
    });
    expect(await notion.testNotionConnection('tok', 'page')).toBe(answer);
  });
});
