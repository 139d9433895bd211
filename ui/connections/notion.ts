// Page-side Notion export: the native core holds no Notion state and gets the token with every
// call. The helpers read the settings table, so they see saved values only.
import { getSetting, valueOrThrow } from '../db';
import { invoke } from '../shell/invoke';

export interface NotionPage {
  pageId: string;
  url: string;
}

export const NO_NOTION_TOKEN = 'Notion token not configured. Go to Settings.';
export const NO_NOTION_PAGE = 'Notion page ID not configured. Go to Settings.';

/**
 * Creates a page titled `title` under the configured parent page, fills it with `text` and
 * answers its URL. A page created before a failing append is left as it is.
 */
export async function publishToNotion(title: string, text: string): Promise<string> {
  const token = (valueOrThrow(await getSetting('notionToken')) ?? '').trim();
  if (!token) throw new Error(NO_NOTION_TOKEN);
  const parentPageId = (valueOrThrow(await getSetting('notionPageId')) ?? '').trim();
  if (!parentPageId) throw new Error(NO_NOTION_PAGE);
  const page = await invoke<NotionPage>('notion_create_page', { token, parentPageId, title });
  await invoke<null>('notion_append_blocks', { token, pageId: page.pageId, textContent: text });
  return page.url;
}

export function testNotionConnection(token: string, pageId: string): Promise<boolean> {
  return invoke<boolean>('notion_test_connection', { token, pageId });
}
