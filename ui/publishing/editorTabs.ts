// The listing editor's tabs (the draft store's `activeTab` is an index into this list) and the
// release tracks offered in the Release tab.

export const editorTabs = [
  { title: 'Basic Info' },
  { title: 'Descriptions' },
  { title: 'Assets' },
  { title: 'Release' },
  { title: 'Review' },
] as const;

export const releaseTracks = [
  { id: 'internal', label: 'Internal', description: 'Only internal testers can access' },
  { id: 'alpha', label: 'Closed Testing', description: 'Invite-only testers' },
  { id: 'beta', label: 'Open Testing', description: 'Anyone can opt in to test' },
  { id: 'production', label: 'Production', description: 'Available to all users on Play Store' },
] as const;
