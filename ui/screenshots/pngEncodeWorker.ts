// Encodes one slide's pixels as PNG away from the page's thread. The page sends an ImageBitmap (its
// canvas is freed as soon as the bitmap exists) and gets the file's bytes back.
export interface EncodeRequest {
  id: number;
  bitmap: ImageBitmap;
}

export type EncodeReply = { id: number; bytes: ArrayBuffer } | { id: number; error: string };

const scope = self as unknown as {
  onmessage: ((event: MessageEvent<EncodeRequest>) => void) | null;
  postMessage(message: EncodeReply, transfer?: Transferable[]): void;
};

async function encode(bitmap: ImageBitmap): Promise<ArrayBuffer> {
  const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
  try {
    const context = canvas.getContext('2d');
    if (!context) throw new Error('No 2D context on an OffscreenCanvas');
    // The bitmap stays open until the file exists: the context may only record the drawing and
    // run it when the pixels are encoded.
    context.drawImage(bitmap, 0, 0);
    const blob = await canvas.convertToBlob({ type: 'image/png' });
    return await blob.arrayBuffer();
  } finally {
    bitmap.close();
    // Lets the pixel buffer go now rather than at the worker's next collection.
    canvas.width = 0;
    canvas.height = 0;
  }
}

scope.onmessage = (event) => {
  const { id, bitmap } = event.data;
  encode(bitmap).then(
    (bytes) => scope.postMessage({ id, bytes }, [bytes]),
    (error: unknown) => scope.postMessage({ id, error: String(error) }),
  );
};
