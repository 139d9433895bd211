import '@testing-library/jest-dom/vitest';
import { configure } from '@testing-library/react';

// Waiting for something to appear ends as soon as it does; the ceiling only matters on a busy
// machine, where a run through several awaited steps can take longer than the one-second default.
configure({ asyncUtilTimeout: 5_000 });
