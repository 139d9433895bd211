// The web-font stylesheet of index.html comes from an outside service and is linked for print
// only, so the first paint never waits for it: with the network unreachable (a proxy or a
// firewall that drops packets) a blocking request would leave the window blank until it timed
// out. Once the stylesheet has arrived it is switched on for the screen; until then, and when it
// never arrives, the theme's fallback fonts show.
export function applyWebFontsWhenLoaded(doc: Document = document): void {
  const link = doc.querySelector<HTMLLinkElement>('link[data-web-fonts]');
  if (!link) return;
  const apply = () => {
    link.media = 'all';
  };
  if (link.sheet) apply();
  else link.addEventListener('load', apply, { once: true });
}
