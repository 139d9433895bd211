// Local files shown in the page through the shell's asset protocol. The protocol answers with
// Access-Control-Allow-Origin, so an img with crossOrigin = 'anonymous' can be drawn into a
// canvas and exported without tainting it.

/** An address an img element (or a canvas through one) can load the local file from. */
export function convertFileSrc(path: string): string {
  return `asset://localhost/${encodeURIComponent(path)}`;
}

/** Loads a local image ready to be drawn into a canvas that will be exported. */
export function loadLocalImage(path: string): Promise<HTMLImageElement> {
  return new Promise((resolve, reject) => {
    const image = new Image();
    image.crossOrigin = 'anonymous';
    image.onload = () => resolve(image);
    image.onerror = () => reject(`Cannot load image: ${path}`);
    image.src = convertFileSrc(path);
  });
}
