// The two generators several pages share: store listing descriptions from a features text, and
// Google Play tag suggestions. Both call Gemini and shape and check the reply before answering.

import { generateJson, generateText } from './gemini';
import type { IdealCustomerProfile } from './promptBlocks';
import {
  acceptExpansion,
  checkTopic,
  cleanDescriptionResult,
  condensePrompt,
  condenseThreshold,
  descriptionPrompt,
  expansionPrompt,
  markdownOk,
  needsExpansion,
  parseDescriptionReply,
  readTagReply,
  tagPrompt,
  topicDriftWarning,
  type DescriptionResult,
  type TagResult,
} from './descriptionPrompts';

export type { DescriptionResult, TagResult, PlayTag } from './descriptionPrompts';

const descriptionTokens = 16384;

async function condenseFeatures(features: string, appName: string): Promise<string> {
  if (features.length <= condenseThreshold) return features;
  try {
    const summary = (await generateText(condensePrompt(appName, features), 2048, 'descriptions-summarize')).trim();
    if (summary.length <= 100) return features;
    console.info(`[Kestrava] Condensed features: ${features.length} → ${summary.length} chars`);
    return summary;
  } catch (err) {
    console.warn('[Kestrava] Feature summarization failed, using raw features:', err);
    return features;
  }
}

interface Checked {
  result: DescriptionResult;
  topicOk: boolean;
  markdownOk: boolean;
}

function check(result: DescriptionResult, features: string): Checked {
  const topic = checkTopic(result.fullDescription, features);
  if (!topic.ok && topic.terms.length > 0) console.warn(topicDriftWarning(topic));
  return { result, topicOk: topic.ok, markdownOk: markdownOk(result.fullDescription) };
}

async function describeOnce(prompt: string, feature: string, temperature: number): Promise<DescriptionResult> {
  const reply = await generateText(prompt, descriptionTokens, feature, temperature);
  return cleanDescriptionResult(parseDescriptionReply(reply));
}

/**
 * A short and a full description written from the features text: condensed first when long,
 * retried once when the text drifts off topic or keeps markdown, expanded once when too short.
 * Only the main call can fail the generator; the optional steps fall back to what they had.
 */
export async function generateListingDescriptions(
  featuresText: string,
  appName: string,
  website?: string | null,
  useEmoji = true,
  brandVoice?: string | null,
  icp?: Partial<IdealCustomerProfile> | null,
): Promise<DescriptionResult> {
  const features = await condenseFeatures(featuresText, appName);
  const prompt = descriptionPrompt({ features, appName, website, useEmoji, brandVoice, icp });

  const first = check(await describeOnce(prompt, 'descriptions', 0.85), features);
  let result = first.result;
  if (!first.topicOk || !first.markdownOk) {
    console.warn(
      `[Kestrava] Description validation failed — topicOk: ${first.topicOk}, markdownOk: ${first.markdownOk}. Retrying...`,
    );
    try {
      const retry = check(await describeOnce(prompt, 'descriptions-retry', 0.7), features);
      const passes = retry.topicOk && retry.markdownOk;
      if (passes || retry.result.fullDescription.length > result.fullDescription.length) {
        result = retry.result;
        console.info(
          `[Kestrava] Retry succeeded — topicOk: ${retry.topicOk}, markdownOk: ${retry.markdownOk}, length: ${result.fullDescription.length}`,
        );
      }
    } catch (err) {
      console.warn('[Kestrava] Validation retry failed, using original:', err);
    }
  }

  const n = result.fullDescription.length;
  if (needsExpansion(result.fullDescription)) {
    console.warn(`[Kestrava] Description too short (${n} chars) or truncated — retrying with expansion prompt`);
    try {
      const answer = await generateText(
        expansionPrompt(result.fullDescription, features, useEmoji),
        descriptionTokens,
        'descriptions-expand',
        0.7,
      );
      const expanded = acceptExpansion(answer, n);
      if (expanded !== null) {
        result = { ...result, fullDescription: expanded };
        console.info(`[Kestrava] Expansion successful: ${n} → ${expanded.length} chars`);
      }
    } catch (err) {
      console.warn('[Kestrava] Expansion retry failed, using original:', err);
    }
  }
  return result;
}

/** Google Play tags recommended for the app, with the Play Console address to set them. */
export async function suggestPlayTags(
  appName: string,
  category: string,
  shortDescription: string,
  fullDescription: string,
): Promise<TagResult> {
  const reply = await generateJson(tagPrompt(appName, category, shortDescription, fullDescription), 4096, 'tag-suggest', 0.3);
  return readTagReply(reply);
}
