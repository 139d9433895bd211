// The two Gemini prompts behind Prebuild Discovery. Gemini's score does not always agree with its
// own verdict; the corrections below pull it into the verdict's band so the badge and the label
// never contradict each other.

import { generateJson } from '../ai/gemini';
import type { PublicListing } from '../api/types';
import { OUTSIDE_SHAPES, outsideFigure } from '../ai/promptBlocks';
import { digitsCount, quoted, starsOf } from '../analytics/prompts/replyShape';
import {
  normalizeIdeas,
  normalizeMarketAnalysis,
  type AppIdea,
  type IdeaResult,
  type MarketAnalysis,
} from './prebuildDocuments';

/** The score band each verdict allows; wider than the bands the prompts ask for. */
export const verdictRanges: Readonly<Record<string, readonly [number, number]>> = {
  'green-light': [8, 10],
  'proceed-with-caution': [6, 8],
  'high-risk': [4, 6],
  'red-flag': [1, 4],
};

const maxOutputTokens = 16384;

export function usableListings(listings: readonly PublicListing[]): PublicListing[] {
  return listings.filter((l) => !l.fetchError && Boolean(l.appName));
}

export function marketPrompt(idea: string, category: string, competitors: readonly PublicListing[], query: string): string {
  const found = usableListings(competitors);
  const divisor = found.length || 1;
  const ratingSum = found.reduce((sum, l) => sum + starsOf(l.rating), 0);
  const reviewSum = found.reduce((sum, l) => sum + digitsCount(l.ratingCount), 0);
  const avgRating = (ratingSum / divisor).toFixed(1);
  const avgReviews = Math.round(reviewSum / divisor).toLocaleString();
  const lines = found
    .slice(0, 10)
    .map(
      (l) =>
        `- ${quoted(l.appName, 100)} (pkg: ${outsideFigure(l.packageName, OUTSIDE_SHAPES.packageName)}, rating: ${outsideFigure(l.rating, OUTSIDE_SHAPES.rating)}, reviews: ${outsideFigure(l.ratingCount, OUTSIDE_SHAPES.count)}, dev: ${l.developer ? quoted(l.developer, 100) : 'N/A'})`,
    );

  return `You are a brutally honest mobile app market analyst and startup advisor. A developer wants to know whether a new app is worth building BEFORE they write any code. Do NOT sugarcoat. Your job is to save them months of wasted effort if the idea is weak, and to give them a clear path if it is strong.

APP IDEA DESCRIPTION:
${quoted(idea)}

SUGGESTED CATEGORY: ${category ? quoted(category, 100) : 'Not specified'}

NICHE SEARCH QUERY USED: ${quoted(query)}

REAL COMPETITOR DATA (from Google Play search):
${lines.join('\n')}

Market stats: ${found.length} competitors found, avg rating: ${avgRating}, avg reviews: ${avgReviews}

Return ONLY raw JSON (no markdown, no backticks) with exactly this structure:
{
  "verdict": "green-light" | "proceed-with-caution" | "high-risk" | "red-flag",
  "verdictScore": 1-10 (10 = great opportunity, must match the verdict band below),
  "verdictSummary": "2-3 honest sentences explaining the verdict, naming real competitors",
  "marketSize": "large" | "medium" | "small" | "niche",
  "saturation": "oversaturated" | "competitive" | "moderate" | "underserved",
  "topCompetitors": [
    { "appName": "name from the data above", "packageName": "package from the data above", "rating": "rating as text", "ratingCount": "review count as text", "strengths": ["what this app does well"] }
  ],
  "barriers": [
    { "factor": "short name of the barrier", "severity": "high" | "medium" | "low", "detail": "why this makes entry hard" }
  ],
  "opportunities": [
    { "opportunity": "short name of the opening", "impact": "high" | "medium" | "low", "detail": "how a new app can use it" }
  ],
  "monetizationPotential": { "model": "the model that fits this niche", "estimate": "$X-$Y/month realistic range", "reasoning": "why this model and estimate" },
  "budgetToCompete": { "minimum": "$X/month", "recommended": "$Y/month", "reasoning": "what the money is spent on" },
  "timeToTraction": "X-Y months",
  "differentiatorSuggestions": ["specific, actionable way to stand out", "another one", "a pivot angle"],
  "finalAdvice": "2-3 sentences of direct advice: build it, pivot, or walk away"
}

SCORING:
- 9-10 (green-light): underserved niche, few or weak competitors, clear demand, realistic path to revenue
- 7-8 (proceed-with-caution): real opportunity but needs differentiation or budget; competition is beatable
- 5-6 (high-risk): strong competition and high barriers; success needs a big budget or a truly unique angle
- 1-4 (red-flag): market dominated by giants with millions of installs or reviews

RULES:
- Judge only DIRECT competitors: apps that solve the same specific problem. Ignore tangential results.
- If direct competitors average more than 100K reviews, the verdict MUST be "high-risk" or "red-flag". Above 500K reviews it MUST be "red-flag" with a score of 1-2.
- If most search results are tangential, the niche may be underserved: say so.
- "topCompetitors" must come ONLY from the competitor data above. Never invent apps.
- Give 3 to 5 barriers and 3 to 5 opportunities.
- The monetization model must be specific to this niche. Strongly prefer monthly or yearly subscriptions over one-time purchases, unless the app has no recurring value.
- Differentiators must be actionable and specific, and at least one must be a "pivot angle".`;
}

/** Pulls a score outside its verdict's band into it; unknown verdicts and missing scores stay. */
export function correctMarketAnalysis(doc: MarketAnalysis): MarketAnalysis {
  const range = verdictRanges[doc.verdict];
  const score = doc.verdictScore;
  if (!range || score === null) return doc;
  const [low, high] = range;
  if (score >= low && score <= high) return doc;
  console.warn(`[Kestrava] Prebuild verdict "${doc.verdict}" with score ${score} — clamping to ${low}-${high}`);
  return { ...doc, verdictScore: Math.min(high, Math.max(low, score)) };
}

export async function analyzeAppIdeaMarket(
  idea: string,
  category: string,
  competitors: readonly PublicListing[],
  query: string,
): Promise<MarketAnalysis> {
  const reply = await generateJson(marketPrompt(idea, category, competitors, query), maxOutputTokens, 'prebuild-market');
  return correctMarketAnalysis(normalizeMarketAnalysis(reply));
}

export function ideasPrompt(interests: string, skills: string, avoid: string): string {
  return `You are a mobile app market researcher who ONLY recommends apps in genuinely UNDERSERVED niches. A solo developer wants app ideas they can actually win with.

DEVELOPER PROFILE:
- Interests/Passions: ${interests ? quoted(interests) : 'Not specified'}
- Skills/Strengths: ${skills ? quoted(skills) : 'General mobile development'}
- Categories to avoid: ${avoid ? quoted(avoid) : 'None specified'}

Suggest 5 app ideas. Each must target a specific, narrow sub-niche where a solo developer can rank organically within 3-6 months.

DEATH ZONES for solo developers (NEVER suggest these):
- Productivity apps: to-do lists, notes, habit trackers, focus timers, screen time, pomodoro, calendars, task managers
- Generic fitness and health: step counters, workout trackers, calorie counters, meditation, sleep trackers, water reminders
- Any social media: messaging, photo sharing, video platforms, community apps
- Weather, calculator, flashlight and QR scanner apps
- Generic finance: budget, expense and stock trackers
- Dating apps, music players, video editors, photo editors
- Generic mental health and wellness: mood trackers, journaling, mindfulness
- Any idea whose top 3 competitors have 100K+ reviews

WHERE TO LOOK:
- Niche professional tools (a specific trade or profession)
- Hobby-specific utilities
- Regional or cultural apps
- Micro-niche education
- Accessibility tools for underserved conditions
- Tools for life events (moving, estate planning, pet adoption, fostering)
- Business micro-tools for specific industries
- Niche parenting
- Hobby communities that have no good tool yet
- Conversion and calculation tools for niche fields

KEY TEST: a Play Store search for the idea should show fewer than 10 direct competitors averaging under 10K reviews.

Return ONLY raw JSON (no markdown, no backticks) with exactly this structure:
{
  "ideas": [
    {
      "name": "App name",
      "tagline": "10 words or fewer",
      "category": "a valid Google Play category id, e.g. TOOLS",
      "targetAudience": "a specific group of people",
      "problemSolved": "the concrete problem it solves",
      "marketOpportunity": "why this niche is open",
      "verdict": "green-light" | "proceed-with-caution" | "high-risk",
      "verdictScore": 5-10,
      "whyNow": "why this is the right moment",
      "monetization": "model, price point and realistic monthly revenue estimate",
      "competitiveEdge": "why the niche is too small for big companies yet big enough for a solo developer"
    }
  ],
  "reasoning": "2-3 sentences on the strategy behind these picks"
}

SCORING (the same scale as a market analysis):
- 9-10 "green-light": ONLY for near-certain, almost empty niches (at most one per batch)
- 7-8 "proceed-with-caution": the default, because competition cannot be verified without data
- 5-6 "high-risk"
- 1-4 "red-flag": never suggest these; only ideas scoring 5 or above
- A niche whose competitors likely average 50K+ reviews scores at most 6; 100K+ at most 4.
- The verdict must match the score band. Do not inflate scores.

RULES:
- "category" must be a valid Google Play category id.
- The target audience must be specific.
- The competitive edge must explain why the niche is too small for big companies yet large enough for a solo developer.
- Monetization must name a price point and a realistic monthly revenue estimate. Strongly prefer subscriptions; one-time purchases only for simple utilities.
- Each idea must be buildable by one developer in 2-4 months.
- Sort the ideas by verdictScore, highest first.
- No idea in a competitive space.`;
}

function verdictForScore(score: number): string {
  if (score >= 9) return 'green-light';
  if (score >= 7) return 'proceed-with-caution';
  if (score >= 5) return 'high-risk';
  return 'red-flag';
}

function correctIdea(idea: AppIdea): AppIdea {
  let score = idea.verdictScore === null || idea.verdictScore === 0 ? 5 : Math.min(10, Math.max(1, idea.verdictScore));
  const verdict = idea.verdict || verdictForScore(score);
  const range = verdictRanges[verdict];
  if (range && (score < range[0] || score > range[1])) {
    const [low, high] = range;
    console.warn(
      `[Kestrava] Idea "${idea.name}" verdict "${verdict}" with score ${score} — clamping to ${low}-${high}`,
    );
    score = Math.min(high, Math.max(low, score));
  }
  return { ...idea, verdict, verdictScore: score };
}

/** Scores and verdicts brought into agreement, then best first; equal scores keep Gemini's order. */
export function correctIdeas(doc: IdeaResult): IdeaResult {
  const ideas = doc.ideas.map(correctIdea);
  // Array.prototype.sort is stable, so ties keep their order.
  ideas.sort((a, b) => (b.verdictScore ?? 0) - (a.verdictScore ?? 0));
  return { ...doc, ideas };
}

export async function generateAppIdeas(interests: string, skills: string, avoid: string): Promise<IdeaResult> {
  const reply = await generateJson(ideasPrompt(interests, skills, avoid), maxOutputTokens, 'idea-generator');
  const hasIdeas = typeof reply === 'object' && reply !== null && 'ideas' in reply;
  const doc = normalizeIdeas(reply);
  return hasIdeas ? correctIdeas(doc) : doc;
}
