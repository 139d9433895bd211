// Publishing a generated page to Notion for the wizard: the answer becomes a link shown to the
// user and stored in the listing, so only a web address counts as success.

import { publishToNotion } from '../../connections/notion';
import { isValidUrl } from '../wizardFields';

export const noPageAddressText = 'Notion did not answer a web address for the new page. Check the page in Notion and try again.';

export async function publishWizardPage(title: string, text: string): Promise<string> {
  const answer: unknown = await publishToNotion(title, text);
  const address = typeof answer === 'string' ? answer.trim() : '';
  if (!isValidUrl(address)) throw new Error(noPageAddressText);
  return address;
}
