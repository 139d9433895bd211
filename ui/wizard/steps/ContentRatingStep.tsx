import { useWizardStore } from '../useWizardStore';
import type { ContentRating } from '../wizardState';
import { StepFrame, YesNo } from './StepParts';

type RatingField = keyof ContentRating;

export interface RatingQuestion {
  section: string;
  field: RatingField;
  /** A second field that older readers of the state look at; it always holds the same answer. */
  mirror?: RatingField;
  question: string;
  help: string;
}

export const ratingQuestions: readonly RatingQuestion[] = [
  {
    section: 'Downloaded App',
    field: 'hasRatingsContent',
    question:
      'Does your app contain any ratings-relevant content (e.g., sex, violence, language) downloaded as part of the app package (code, assets)?',
    help: 'Think about images, sounds, text, or animations built into your app. If your app is a meditation timer with no violent or sexual content, the answer is No.',
  },
  {
    section: 'User Content Sharing',
    field: 'hasUserContentSharing',
    mirror: 'hasUserInteraction',
    question:
      'Does your app allow users to interact or exchange content with other users through voice, text, or sharing images or audio?',
    help: "This means chat features, forums, multiplayer, photo sharing, voice calls, etc. If users can't communicate with each other in your app, the answer is No.",
  },
  {
    section: 'Online Content',
    field: 'hasOnlineContent',
    mirror: 'hasDataSharing',
    question: "Does your app feature or promote content that isn't part of the initial download, but can be accessed from the app?",
    help: 'Examples: movies in Netflix, product listings in Amazon, songs in Spotify, AI-generated content, or news articles. If your app works entirely offline with no streaming or dynamic content, the answer is No.',
  },
  {
    section: 'Promotion or Sale of Age-Restricted Products or Activities',
    field: 'hasAgeRestrictedProducts',
    question:
      'Does your app focus on promoting or selling items that are typically age-restricted such as cigarettes, alcohol, firearms, or gambling?',
    help: "If your app's main purpose isn't to sell or promote these items, the answer is No. A nicotine quitting app that mentions cigarettes is NOT promoting them — it's helping people quit.",
  },
  {
    section: 'Miscellaneous',
    field: 'sharesLocationWithUsers',
    mirror: 'hasLocationSharing',
    question: "Does your app share the user's current and precise physical location with other users?",
    help: "This means live location sharing between users (like Find My Friends). Collecting location for analytics or internal use does NOT count — it's only about sharing with other users.",
  },
  {
    section: 'Miscellaneous',
    field: 'allowsDigitalPurchases',
    mirror: 'hasInAppPurchases',
    question: 'Does your app allow users to purchase digital goods?',
    help: 'In-app purchases, subscriptions, premium content, virtual currency, etc. If your app is completely free with no purchases, the answer is No.',
  },
  {
    section: 'Miscellaneous',
    field: 'hasCryptoOrNfts',
    question: 'Does your app include cash rewards, gift cards, play-to-earn features, cryptocurrency rewards, or NFTs?',
    help: "If your app doesn't involve any form of real-money rewards, crypto, or digital collectibles, the answer is No.",
  },
  {
    section: 'Miscellaneous',
    field: 'isWebBrowser',
    question: 'Is your app a web browser or search engine?',
    help: "Only select Yes if your app's primary purpose is browsing the web or searching the internet.",
  },
  {
    section: 'Miscellaneous',
    field: 'isNewsOrEducational',
    question: 'Is your app primarily a news or educational product?',
    help: "Select Yes if news delivery or education is your app's main function (like a news reader or learning platform).",
  },
];

export function ratingAnswer(question: RatingQuestion, value: boolean): Partial<ContentRating> {
  return question.mirror ? { [question.field]: value, [question.mirror]: value } : { [question.field]: value };
}

export function ContentRatingStep() {
  const rating = useWizardStore((s) => s.contentRating);
  const update = useWizardStore((s) => s.updateContentRating);

  return (
    <StepFrame
      id="content-rating"
      description="These questions are used by the IARC to assign your app a content rating (Everyone, Teen, Mature, etc.). Answer them honestly — you'll enter the same answers in Play Console."
    >
      <p className="rounded-lg border border-kst-warning/30 bg-kst-warning/10 px-4 py-3 text-sm text-kst-warning">
        Misrepresenting content can result in app suspension. When in doubt, choose "Yes" — it's safer to over-report.
      </p>
      <div className="space-y-4">
        {ratingQuestions.map((q, i) => (
          <div key={q.field} className="space-y-2">
            {(i === 0 || ratingQuestions[i - 1].section !== q.section) && (
              <h3 className="pt-2 font-mono text-xs uppercase tracking-wider text-kst-text-muted">{q.section}</h3>
            )}
            <div className="space-y-2 rounded-lg border border-kst-border bg-kst-surface p-4">
              <p className="text-sm text-kst-text">{q.question}</p>
              <p className="text-xs text-kst-text-dim">{q.help}</p>
              <YesNo label={q.question} value={rating[q.field] === true} onChange={(value) => update(ratingAnswer(q, value))} />
            </div>
          </div>
        ))}
      </div>
      <p className="text-xs text-kst-text-dim">
        After you enter these in Play Console, Google will show you your IARC rating (e.g., "Rated for 3+" or "Rated for 12+"). You don't
        pick the rating — it's calculated from your answers.
      </p>
    </StepFrame>
  );
}
