// The vocabulary of Google Play Console's data-safety form, in the console's own wording (users
// match these texts against its check boxes), and the two mappings onto it: from Android
// permissions, and from free-text type names.

export interface DataSafetyCategory {
  category: string;
  types: readonly string[];
}

export const dataSafetyCategories: readonly DataSafetyCategory[] = [
  { category: 'Location', types: ['Approximate location', 'Precise location'] },
  {
    category: 'Personal info',
    types: [
      'Name',
      'Email address',
      'User IDs',
      'Address',
      'Phone number',
      'Race and ethnicity',
      'Political or religious beliefs',
      'Sexual orientation',
      'Other info',
    ],
  },
  { category: 'Financial info', types: ['User payment info', 'Purchase history', 'Credit score', 'Other financial info'] },
  { category: 'Health and fitness', types: ['Health info', 'Fitness info'] },
  { category: 'Messages', types: ['Emails', 'SMS or MMS', 'Other in-app messages'] },
  { category: 'Photos and videos', types: ['Photos', 'Videos'] },
  { category: 'Audio files', types: ['Voice or sound recordings', 'Music files', 'Other audio files'] },
  { category: 'Files and docs', types: ['Files and docs'] },
  { category: 'Calendar', types: ['Calendar events'] },
  { category: 'Contacts', types: ['Contacts'] },
  {
    category: 'App activity',
    types: ['App interactions', 'In-app search history', 'Installed apps', 'Other user-generated content', 'Other actions'],
  },
  { category: 'Web browsing', types: ['Web browsing history'] },
  { category: 'App info and performance', types: ['Crash logs', 'Diagnostics', 'Other app performance data'] },
  { category: 'Device or other IDs', types: ['Device or other IDs'] },
];

/** The 38 console type names; a name is a console type exactly when it is in this set. */
export const playDataTypes: ReadonlySet<string> = new Set(dataSafetyCategories.flatMap((c) => c.types));

export const dataSafetyPurposes = [
  'App functionality',
  'Analytics',
  'Developer communications',
  'Advertising or marketing',
  'Fraud prevention, security, and compliance',
  'Personalization',
  'Account management',
] as const;

export type DataSafetyPurpose = (typeof dataSafetyPurposes)[number];

export interface DataTypeEntry {
  type: string;
  collected: boolean;
  shared: boolean;
  /** The first collection purpose, or empty; kept beside the list for older entries. */
  purpose: string;
  collectionPurposes: string[];
  sharingPurposes: string[];
  isOptional: boolean;
  isEphemeral: boolean;
}

/** An entry as added by hand or from a list of types. */
export function newDataTypeEntry(type: string): DataTypeEntry {
  return {
    type,
    collected: true,
    shared: false,
    purpose: '',
    collectionPurposes: [],
    sharingPurposes: [],
    isOptional: false,
    isEphemeral: false,
  };
}

/** Why an entry is collected: its list, else its single older purpose, else nothing. */
export function entryCollectionPurposes(entry: DataTypeEntry): string[] {
  if (entry.collectionPurposes.length > 0) return entry.collectionPurposes;
  return entry.purpose ? [entry.purpose] : [];
}

export interface AccountCreationMethod {
  key: string;
  label: string;
  shortLabel: string;
  help?: string;
}

export const accountCreationMethods: readonly AccountCreationMethod[] = [
  { key: 'username_password', label: 'Username and password', shortLabel: 'Username & password' },
  {
    key: 'username_other_auth',
    label: 'Username and other authentication',
    shortLabel: 'Username & other auth',
    help: 'e.g., biometric, one-time password',
  },
  {
    key: 'username_password_other',
    label: 'Username, password, and other authentication',
    shortLabel: 'Username, password & other',
  },
  { key: 'oauth', label: 'OAuth', shortLabel: 'OAuth', help: 'Sign in with Google, Facebook, Apple, etc.' },
  { key: 'other', label: 'Other', shortLabel: 'Other' },
];

export const accountCreationMethodKeys: ReadonlySet<string> = new Set(accountCreationMethods.map((m) => m.key));

export function accountMethodLabel(key: string): string {
  return accountCreationMethods.find((m) => m.key === key)?.label ?? key;
}

export function accountMethodShortLabel(key: string): string {
  return accountCreationMethods.find((m) => m.key === key)?.shortLabel ?? key;
}

export interface DeletionAnswer {
  value: 'yes' | 'no' | 'auto_90_days';
  label: string;
  compactLabel: string;
}

export const deletionWithoutAccountAnswers: readonly DeletionAnswer[] = [
  { value: 'yes', label: 'Yes', compactLabel: 'Yes' },
  { value: 'no', label: 'No', compactLabel: 'No' },
  {
    value: 'auto_90_days',
    label: 'No, but user data is automatically deleted within 90 days',
    compactLabel: 'Auto-deleted within 90 days',
  },
];

export interface FeatureOption {
  key: string;
  label: string;
}

export const financialFeatures: readonly FeatureOption[] = [
  { key: 'mobile_payments', label: 'Mobile payments and digital wallets' },
  { key: 'money_transfer', label: 'Money transfer and wire services' },
  { key: 'rewards_points', label: 'Rewards, points, frequent flier miles, and other incentives' },
  { key: 'buy_now_pay_later', label: 'Buy now, pay later' },
  { key: 'crypto_wallet', label: 'Cryptocurrency wallet' },
  { key: 'crypto_exchange', label: 'Cryptocurrency exchange' },
  { key: 'nft_sales', label: 'Tokenized digital asset (NFT) sales, trading, and awards' },
  { key: 'stock_trading', label: 'Stock trading and portfolio management' },
  { key: 'crowdfunding', label: 'Crowdfunding and chit funds' },
  { key: 'credit_monitoring', label: 'Credit monitoring and reporting' },
  { key: 'financial_advice', label: 'Financial advice' },
  { key: 'insurance', label: 'Insurance' },
  { key: 'other_financial', label: 'Other' },
];

export interface FeatureGroup {
  group: string;
  features: readonly FeatureOption[];
}

export const healthFeatureGroups: readonly FeatureGroup[] = [
  {
    group: 'Health and fitness',
    features: [
      { key: 'activity_fitness', label: 'Activity and fitness' },
      { key: 'nutrition_weight', label: 'Nutrition and weight management' },
      { key: 'period_tracking', label: 'Period tracking' },
      { key: 'sleep_management', label: 'Sleep management' },
      { key: 'stress_management', label: 'Stress management, relaxation, mental acuity' },
    ],
  },
  {
    group: 'Medical',
    features: [
      { key: 'diseases_conditions', label: 'Diseases and conditions management' },
      { key: 'clinical_decision', label: 'Clinical decision support' },
      { key: 'disease_prevention', label: 'Disease prevention and public health' },
      { key: 'emergency_first_aid', label: 'Emergency and first aid' },
      { key: 'healthcare_services', label: 'Healthcare services and management' },
      { key: 'medical_device', label: 'Medical device apps' },
      { key: 'mental_behavioral', label: 'Mental and behavioral health' },
      { key: 'medical_reference', label: 'Medical reference and education' },
      { key: 'medication_treatment', label: 'Medication and treatment management' },
      { key: 'physical_therapy', label: 'Physical therapy and rehabilitation' },
      { key: 'reproductive_sexual', label: 'Reproductive and sexual health' },
    ],
  },
  {
    group: 'Human subjects research',
    features: [{ key: 'research_clinical_trials', label: 'Research studies, clinical trials, and patient communities' }],
  },
  { group: 'Other', features: [{ key: 'other_health', label: 'Other' }] },
];

export const healthFeatures: readonly FeatureOption[] = healthFeatureGroups.flatMap((g) => g.features);

export const financialFeatureKeys: ReadonlySet<string> = new Set(financialFeatures.map((f) => f.key));
export const healthFeatureKeys: ReadonlySet<string> = new Set(healthFeatures.map((f) => f.key));

export function financialFeatureLabel(key: string): string {
  return financialFeatures.find((f) => f.key === key)?.label ?? key;
}

export function healthFeatureLabel(key: string): string {
  return healthFeatures.find((f) => f.key === key)?.label ?? key;
}

/** A key shown without the label tables: mobile_payments becomes Mobile Payments. */
export function prettifyFeatureKey(key: string): string {
  return key
    .replace(/_/g, ' ')
    .split(' ')
    .map((word) => (word ? word[0].toUpperCase() + word.slice(1) : word))
    .join(' ');
}

// ---------------------------------------------------------------------------------------------
// Permissions

export interface PermissionDataType {
  permission: string;
  shortName: string;
  category: string;
  dataType: string;
  purpose: string;
}

const permissionRows: readonly [string, string, string, string][] = [
  ['ACCESS_FINE_LOCATION', 'Location', 'Precise location', 'App functionality'],
  ['ACCESS_COARSE_LOCATION', 'Location', 'Approximate location', 'App functionality'],
  ['ACCESS_BACKGROUND_LOCATION', 'Location', 'Precise location', 'App functionality'],
  ['CAMERA', 'Photos and videos', 'Photos', 'App functionality'],
  ['READ_CONTACTS', 'Contacts', 'Contacts', 'App functionality'],
  ['WRITE_CONTACTS', 'Contacts', 'Contacts', 'App functionality'],
  ['READ_CALENDAR', 'Calendar', 'Calendar events', 'App functionality'],
  ['WRITE_CALENDAR', 'Calendar', 'Calendar events', 'App functionality'],
  ['READ_PHONE_STATE', 'Device or other IDs', 'Device or other IDs', 'App functionality'],
  ['CALL_PHONE', 'Phone number', 'Phone number', 'App functionality'],
  ['READ_CALL_LOG', 'Phone number', 'Call logs', 'App functionality'],
  ['READ_SMS', 'Text messages', 'SMS', 'App functionality'],
  ['SEND_SMS', 'Text messages', 'SMS', 'App functionality'],
  ['RECORD_AUDIO', 'Audio', 'Voice or sound recordings', 'App functionality'],
  ['READ_EXTERNAL_STORAGE', 'Files and docs', 'Files and docs', 'App functionality'],
  ['WRITE_EXTERNAL_STORAGE', 'Files and docs', 'Files and docs', 'App functionality'],
  ['BODY_SENSORS', 'Health info', 'Health info', 'App functionality'],
  ['ACTIVITY_RECOGNITION', 'Health info', 'Fitness info', 'App functionality'],
  ['INTERNET', 'App activity', 'App interactions', 'App functionality'],
  ['ACCESS_NETWORK_STATE', 'App activity', 'App interactions', 'Analytics'],
  ['ACCESS_WIFI_STATE', 'Device or other IDs', 'Device or other IDs', 'Analytics'],
  ['BLUETOOTH', 'Device or other IDs', 'Device or other IDs', 'App functionality'],
  ['BLUETOOTH_CONNECT', 'Device or other IDs', 'Device or other IDs', 'App functionality'],
  ['NFC', 'Device or other IDs', 'Device or other IDs', 'App functionality'],
  ['GET_ACCOUNTS', 'Personal info', 'Email address', 'Account management'],
  ['POST_NOTIFICATIONS', 'App activity', 'App interactions', 'App functionality'],
  ['RECEIVE_BOOT_COMPLETED', 'App activity', 'App interactions', 'App functionality'],
  ['VIBRATE', 'App activity', 'App interactions', 'App functionality'],
  ['WAKE_LOCK', 'App activity', 'App interactions', 'App functionality'],
  ['FOREGROUND_SERVICE', 'App activity', 'App interactions', 'App functionality'],
  ['READ_MEDIA_IMAGES', 'Photos and videos', 'Photos', 'App functionality'],
  ['READ_MEDIA_VIDEO', 'Photos and videos', 'Videos', 'App functionality'],
  ['READ_MEDIA_AUDIO', 'Audio', 'Music files', 'App functionality'],
];

const permissionPrefix = 'android.permission.';

/** Keyed by the full permission name. "Call logs" and "SMS" are not console names; kept as they are. */
export const permissionDataTypes: ReadonlyMap<string, PermissionDataType> = new Map(
  permissionRows.map(([shortName, category, dataType, purpose]) => [
    permissionPrefix + shortName,
    { permission: permissionPrefix + shortName, shortName, category, dataType, purpose },
  ]),
);

/** One row per permission that is a key of the table, in input order; repeats repeat. */
export function mapPermissionsToDataTypes(permissions: readonly string[]): PermissionDataType[] {
  const rows: PermissionDataType[] = [];
  for (const name of permissions) {
    const row = permissionDataTypes.get(name);
    if (row) rows.push(row);
  }
  return rows;
}

// ---------------------------------------------------------------------------------------------
// Free-text type names onto console types

const keywordRows: readonly [readonly string[], readonly string[]][] = [
  [['location'], ['Approximate location', 'Precise location']],
  [['approximate location'], ['Approximate location']],
  [['precise location', 'gps', 'geolocation'], ['Precise location']],
  [['name'], ['Name']],
  [['email', 'email address'], ['Email address']],
  [['user id', 'user ids'], ['User IDs']],
  [['address'], ['Address']],
  [['phone', 'phone number'], ['Phone number']],
  [['payment', 'payment info'], ['User payment info']],
  [['purchase history'], ['Purchase history']],
  [['credit score'], ['Credit score']],
  [['health', 'health info'], ['Health info']],
  [['fitness', 'fitness info'], ['Fitness info']],
  [['messages'], ['Other in-app messages']],
  [['email messages'], ['Emails']],
  [['sms'], ['SMS or MMS']],
  [['photos'], ['Photos']],
  [['videos'], ['Videos']],
  [['audio', 'voice'], ['Voice or sound recordings']],
  [['music'], ['Music files']],
  [['files', 'documents'], ['Files and docs']],
  [['calendar'], ['Calendar events']],
  [['contacts'], ['Contacts']],
  [['app interactions'], ['App interactions']],
  [['search history'], ['In-app search history']],
  [['installed apps'], ['Installed apps']],
  [['user-generated content'], ['Other user-generated content']],
  [['browsing history', 'web browsing'], ['Web browsing history']],
  [['crash logs', 'crash reports', 'crashlytics'], ['Crash logs']],
  [['diagnostics', 'analytics'], ['Diagnostics']],
  [['performance', 'app performance'], ['Other app performance data']],
  [['device id', 'device ids', 'advertising id', 'android id'], ['Device or other IDs']],
];

/** Lower-case keyword → the console types it stands for. */
export const consoleTypeKeywords: ReadonlyMap<string, readonly string[]> = new Map(
  keywordRows.flatMap(([keywords, types]) => keywords.map((k) => [k, types] as const)),
);

const consoleTypeByLowerName: ReadonlyMap<string, string> = new Map([...playDataTypes].map((t) => [t.toLowerCase(), t]));

// A shorter text inside a keyword says too little: "e" or "app" would match half the table.
const minimumContainedLength = 4;

/** The console types one typed name stands for. */
export function consoleTypesForName(name: string): Set<string> {
  const text = name.trim().toLowerCase();
  const found = new Set<string>();
  if (!text) return found;
  const exact = consoleTypeByLowerName.get(text);
  if (exact) return found.add(exact);
  const listed = consoleTypeKeywords.get(text);
  if (listed) {
    for (const t of listed) found.add(t);
    return found;
  }
  for (const [keyword, types] of consoleTypeKeywords) {
    if (text.includes(keyword) || (text.length >= minimumContainedLength && keyword.includes(text))) {
      for (const t of types) found.add(t);
    }
  }
  return found;
}

/** The console types an entry stands for; none when it is neither collected nor shared. */
export function matchConsoleDataType(entry: DataTypeEntry): Set<string> {
  return entry.collected || entry.shared ? consoleTypesForName(entry.type) : new Set();
}

/** The console types the declared entries stand for, as the Setup Guide's checklist marks them. */
export function matchConsoleDataTypes(entries: readonly DataTypeEntry[]): Set<string> {
  const found = new Set<string>();
  for (const entry of entries) for (const t of matchConsoleDataType(entry)) found.add(t);
  return found;
}
