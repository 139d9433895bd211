import '@testing-library/jest-dom/vitest';
import { configure } from '@testing-library/react';
import { WAIT_LIMIT_MS } from './patience';

// Waiting for something to appear ends as soon as it does; the ceiling only matters on a busy
// machine, where a run through several awaited steps can take many times the one-second default.
configure({ asyncUtilTimeout: WAIT_LIMIT_MS });
