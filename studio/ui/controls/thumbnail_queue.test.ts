import { describe, expect, it } from 'vitest';
import { queueDrawing } from './thumbnail_queue';

const settle = () => new Promise((done) => setTimeout(done, 400));

describe('queued thumbnail drawing', () => {
  it('draws pictures on screen before those further down, skips cancelled ones and draws each once', async () => {
    const drawn: string[] = [];
    const job = (name: string) => () => {
      drawn.push(name);
      return Promise.resolve();
    };
    const below1 = queueDrawing(job('below1'));
    queueDrawing(job('below2'));
    const gone = queueDrawing(job('gone'), true);
    const seen = queueDrawing(job('seen'));
    seen.setOnScreen(true);
    gone.cancel();
    below1.setOnScreen(false);
    await settle();
    expect(drawn).toEqual(['seen', 'below1', 'below2']);
  });

  it('keeps drawing after a picture fails, and starts again for pictures queued later', async () => {
    const drawn: string[] = [];
    queueDrawing(() => Promise.reject(new Error('broken picture')), true);
    queueDrawing(() => Promise.resolve(drawn.push('after failure')));
    await settle();
    queueDrawing(() => Promise.resolve(drawn.push('later')));
    await settle();
    expect(drawn).toEqual(['after failure', 'later']);
  });
});
