// One rank check: a store search per tracked keyword, 600 ms apart, each found position saved to
// the keyword's history. The run belongs to the app it was started for and outlives the tab (a
// switch of tab or app does not stop it), so its progress and outcome live here, tagged with the
// package, and the tab shows them only while that app is selected.

import { create } from 'zustand';
import { searchPlayStore } from '../api/index';
import { addRankEntry, logGeminiCall, type TrackedKeyword } from '../db/index';
import { errorText } from '../errors/index';
import { useNavigationStore } from '../stores/navigationStore';
import {
  RANK_SEARCH_DEPTH, RANK_SEARCH_GAP_MS, failedRankResult, rankChange, readRankSearch,
  type RankChange, type RankResult,
} from './rankTracker';

export interface RankCheckProgress {
  packageName: string;
  /** 1-based index of the keyword being searched. */
  index: number;
  total: number;
  keyword: string;
}

export interface FinishedRankCheck {
  packageName: string;
  results: RankResult[];
  changes: RankChange[];
  /** ISO text of the moment the run ended. */
  checkedAt: string;
}

interface RankCheckState {
  running: RankCheckProgress | null;
  /** The last run's outcome; dropped when another app is selected. */
  finished: FinishedRankCheck | null;
}

export const useRankCheckStore = create<RankCheckState>()(() => ({ running: null, finished: null }));

// A run's results stay until the next run or a change of app.
useNavigationStore.subscribe((state, previous) => {
  const packageName = state.selectedApp?.packageName ?? null;
  if (packageName === (previous.selectedApp?.packageName ?? null)) return;
  const { finished } = useRankCheckStore.getState();
  if (finished && finished.packageName !== packageName) useRankCheckStore.setState({ finished: null });
});

const wait = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

export interface RankCheckRequest {
  packageName: string;
  tracks: readonly TrackedKeyword[];
  /** Latest rank per track id before the run. */
  previousRanks: ReadonlyMap<number, number | null>;
}

/**
 * Runs one check; resolves when it is over. Refused (false) while another run is under way. A
 * search that fails or finds no apps at all stores nothing, so it can never read later as a lost
 * or a new ranking; its result row carries the reason.
 */
export async function runRankCheck({ packageName, tracks, previousRanks }: RankCheckRequest): Promise<boolean> {
  if (useRankCheckStore.getState().running || tracks.length === 0) return false;
  const total = tracks.length;
  const results: RankResult[] = [];
  const changes: RankChange[] = [];
  useRankCheckStore.setState({ running: { packageName, index: 1, total, keyword: tracks[0].keyword } });
  try {
    for (const [i, track] of tracks.entries()) {
      useRankCheckStore.setState({ running: { packageName, index: i + 1, total, keyword: track.keyword } });
      try {
        const reply = await searchPlayStore(track.keyword, RANK_SEARCH_DEPTH);
        const result = readRankSearch(track.keyword, reply, packageName);
        if (!result.failed) {
          await addRankEntry(track.id, result.rank);
          const change = rankChange(track.keyword, previousRanks.get(track.id) ?? null, result.rank);
          if (change) changes.push(change);
        }
        results.push(result);
      } catch (error) {
        console.error(`Rank check failed for "${track.keyword}":`, error);
        results.push(failedRankResult(track.keyword, errorText(error)));
      }
      // The store sees one search at most every 600 ms, failed ones included.
      if (i < total - 1) await wait(RANK_SEARCH_GAP_MS);
    }
    try {
      await logGeminiCall('rank-check', 2 * total);
    } catch (error) {
      console.error('[Kestrava] Could not record the rank check in the usage log:', error);
    }
  } finally {
    const selected = useNavigationStore.getState().selectedApp?.packageName ?? null;
    useRankCheckStore.setState({
      running: null,
      finished:
        selected === packageName
          ? { packageName, results, changes, checkedAt: new Date().toISOString() }
          : useRankCheckStore.getState().finished,
    });
  }
  return true;
}
