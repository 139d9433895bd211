// The Descriptions tab's own Gemini calls: the ideal customer profile, the competitor
// description analysis and the three description variants.

import { generateJson, generateText } from '../ai/gemini';
import {
  competitorPrompt,
  icpPrompt,
  readCompetitorReply,
  readIcpReply,
  readVariantsReply,
  variantsCondensePrompt,
  variantsCondenseThreshold,
  variantsPrompt,
  type CachedIdealCustomerProfile,
  type CompetitorAnalysis,
  type CompetitorDescription,
  type DescriptionVariant,
} from './listingPrompts';
import type { IdealCustomerProfile } from '../ai/promptBlocks';

export async function extractIdealCustomerProfile(
  features: string,
  category: string,
  appName: string,
): Promise<CachedIdealCustomerProfile> {
  const reply = await generateJson(icpPrompt(features, category, appName), 4096, 'icp-extraction', 0.4);
  return readIcpReply(reply);
}

export async function analyzeCompetitorDescriptions(
  competitors: readonly CompetitorDescription[],
  features: string,
  appName: string,
): Promise<CompetitorAnalysis> {
  const reply = await generateJson(
    competitorPrompt(competitors, features, appName),
    4096,
    'competitor-desc-analysis',
    0.4,
  );
  return readCompetitorReply(reply);
}

async function condenseForVariants(features: string, appName: string): Promise<string> {
  if (features.length <= variantsCondenseThreshold) return features;
  try {
    const summary = (await generateText(variantsCondensePrompt(appName, features), 2048, 'variants-summarize')).trim();
    return summary.length > 100 ? summary : features;
  } catch (err) {
    console.warn('[Kestrava] Feature summarization for variants failed, using raw features:', err);
    return features;
  }
}

export async function generateDescriptionVariants(
  featuresText: string,
  appName: string,
  website: string | null,
  useEmoji: boolean,
  brandVoice: string,
  icp: Partial<IdealCustomerProfile> | null,
): Promise<DescriptionVariant[]> {
  const features = await condenseForVariants(featuresText, appName);
  const reply = await generateJson(
    variantsPrompt({ features, appName, website, useEmoji, brandVoice, icp }),
    32768,
    'description-variants',
    0.9,
  );
  return readVariantsReply(reply);
}
