// One connection test of onboarding or the settings page.

export type TestStatus = 'idle' | 'testing' | 'pass' | 'fail';

export interface TestState {
  status: TestStatus;
  error: string;
}

export const idleTest: TestState = { status: 'idle', error: '' };
export const testingTest: TestState = { status: 'testing', error: '' };
export const passedTest: TestState = { status: 'pass', error: '' };
export const failedTest = (error: string): TestState => ({ status: 'fail', error });
