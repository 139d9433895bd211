// What the guide panel tells the user about each step's page in Google Play Console.

import type { WizardStepId } from './wizardSteps';

export interface CopyableField {
  label: string;
  /** A dotted path into the wizard store, such as "appBasics.appName". */
  valueKey: string;
}

export interface WizardGuideEntry {
  title: string;
  playConsoleLocation: string;
  instructions: readonly string[];
  copyableFields?: readonly CopyableField[];
  tip: string;
}

export const wizardGuideContent: Record<WizardStepId, WizardGuideEntry> = {
  'app-basics': {
    title: 'Create Your App in Play Console',
    playConsoleLocation: 'Play Console → All apps → Create app',
    instructions: [
      'Open Google Play Console and click "Create app".',
      'Select App or Game based on your choice here.',
      'Enter the app name exactly as shown.',
      'Select the default language.',
      'Choose Free or Paid — this CANNOT be changed later.',
      'Accept the Developer Program Policies and US export laws.',
      'Click "Create app".',
    ],
    copyableFields: [
      { label: 'App Name', valueKey: 'appBasics.appName' },
      { label: 'Package Name', valueKey: 'appBasics.packageName' },
    ],
    tip: 'Pricing model (Free/Paid) is permanent. If you want to offer a paid app, select Paid now. You can always add in-app purchases to a free app later.',
  },
  'store-listing': {
    title: 'Set Up Store Listing',
    playConsoleLocation: 'Play Console → Grow → Store presence → Main store listing',
    instructions: [
      'Go to "Main store listing" in the left sidebar.',
      'Paste your Short Description (80 char max).',
      'Paste your Full Description (4000 char max).',
      'Upload your App Icon (512×512 PNG).',
      'Upload your Feature Graphic (1024×500).',
      'Upload 2-8 phone screenshots.',
      'Click "Save" at the bottom.',
    ],
    copyableFields: [
      { label: 'Short Description', valueKey: 'storeListing.shortDescription' },
      { label: 'Full Description', valueKey: 'storeListing.fullDescription' },
    ],
    tip: 'Screenshots should showcase your best features. The first two screenshots are shown in search results.',
  },
  'content-rating': {
    title: 'Complete Content Rating Questionnaire',
    playConsoleLocation: 'Play Console → Policy → App content → Content ratings',
    instructions: [
      'Go to "Content ratings" under App content.',
      'Click "Start questionnaire".',
      'Select your app category (the same one chosen here).',
      'Answer each question using the answers you provided in this step.',
      'Review the ratings assigned.',
      'Click "Submit".',
    ],
    tip: 'Be honest — misrepresenting content can lead to app suspension. When in doubt, choose the more restrictive option.',
  },
  'target-audience': {
    title: 'Set Target Audience & Content',
    playConsoleLocation: 'Play Console → Policy → App content → Target audience',
    instructions: [
      'Go to "Target audience and content" under App content.',
      'Select all applicable age groups.',
      'If targeting children under 13, you must comply with the Families Policy.',
      'Indicate whether your app shows ads.',
      'If ads are shown and you target children, confirm ads are child-appropriate.',
      'Save your selections.',
    ],
    tip: 'Selecting any age group under 18 triggers additional review requirements. Only select "Under 13" if your app is specifically designed for children.',
  },
  'data-safety': {
    title: 'Complete Data Safety Form',
    playConsoleLocation: 'Play Console → Policy → App content → Data safety',
    instructions: [
      'Go to "Data safety" under App content.',
      'Answer whether your app collects or shares data.',
      'For each data type, indicate collection and sharing.',
      'Specify the purpose for each data type collected.',
      'Indicate if data is encrypted in transit.',
      'Indicate if users can request data deletion.',
      'Review and submit the form.',
    ],
    tip: 'The data types below were auto-detected from your AAB permissions. Review each one — you know your app better than automated analysis.',
  },
  'app-access': {
    title: 'Provide App Access Instructions',
    playConsoleLocation: 'Play Console → Policy → App content → App access',
    instructions: [
      'Go to "App access" under App content.',
      'If your app requires login, select "All or some functionality is restricted".',
      'Click "Add new instructions".',
      'Enter the test credentials shown here.',
      'Add any special instructions for reviewers.',
      'Save your changes.',
    ],
    copyableFields: [
      { label: 'Test Username', valueKey: 'appAccess.testUsername' },
      { label: 'Test Password', valueKey: 'appAccess.testPassword' },
      { label: 'Instructions', valueKey: 'appAccess.accessInstructions' },
    ],
    tip: 'Google reviewers MUST be able to access all app functionality. If they cannot, your app will be rejected.',
  },
  declarations: {
    title: 'Submit Declarations',
    playConsoleLocation: 'Play Console → Policy → App content',
    instructions: [
      'Review each declaration section under App content.',
      'For News apps: complete the "News" declaration.',
      'For Financial/Health apps: additional compliance may be needed.',
      'If using AI-generated content, disclose this.',
      'Submit each applicable declaration.',
    ],
    tip: 'Most apps only need to declare whether they use AI content and have ads. Check each item carefully.',
  },
  'privacy-policy': {
    title: 'Add Privacy Policy URL',
    playConsoleLocation: 'Play Console → Policy → App content → Privacy policy',
    instructions: [
      'Go to "Privacy policy" under App content.',
      'Paste your privacy policy URL.',
      'The URL must be publicly accessible (no login required).',
      'If using Notion: ensure the parent page is shared to web.',
      'Click "Save".',
    ],
    copyableFields: [{ label: 'Privacy Policy URL', valueKey: 'privacyPolicy.existingUrl' }],
    tip: 'A privacy policy is REQUIRED for all apps. If you used the Notion auto-publish feature, the URL is already set.',
  },
};

/** The text at a dotted path, walking own fields only; empty when the walk ends on anything else. */
export function copyableValue(root: unknown, valueKey: string): string {
  let value: unknown = root;
  for (const part of valueKey.split('.')) {
    if (typeof value !== 'object' || value === null || !Object.prototype.hasOwnProperty.call(value, part)) return '';
    value = (value as Record<string, unknown>)[part];
  }
  return typeof value === 'string' ? value : '';
}
