// How a failed request reads to the user.

export const OFFLINE_MESSAGE = 'This computer could not reach the internet service. Check that the internet works here, then try again.';
export const SIGN_IN_MESSAGE =
  'The internet here answered with a sign-in page instead of our service. Open a web browser, sign in to the Wi-Fi, then try again.';
export const STOPPED_MESSAGE = 'Stopped';
/** The internet works here but our service does not answer: nothing for the owner to fix. */
export const UNAVAILABLE_MESSAGE =
  'The internet service does not answer right now. The internet works here, so there is nothing to change on this computer. Your screens keep playing what they have. Try again in a few minutes.';

export const httpMessage = (status: number) => `The internet service answered with an error (${status}). Try again in a minute.`;

export class CloudError extends Error {
  constructor(
    message: string,
    readonly code: string,
    /** 0 when the service was not reached. */
    readonly status = 0,
    /** The error body, when there was one. */
    readonly extra: Record<string, unknown> | null = null,
  ) {
    super(message);
    this.name = 'CloudError';
  }
}

export const offlineError = () => new CloudError(OFFLINE_MESSAGE, 'offline');
export const unavailableError = (status = 0) => new CloudError(UNAVAILABLE_MESSAGE, 'unavailable', status);
export const stoppedError = () => new CloudError(STOPPED_MESSAGE, 'stopped');

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);

/** The answer's body as an object, or null: a body that is not a JSON object counts as none. */
export function jsonObject(text: string): Record<string, unknown> | null {
  try {
    const value: unknown = JSON.parse(text);
    return isObject(value) ? value : null;
  } catch {
    return null;
  }
}

/** The error for an answer that is not a success. */
export function httpError(status: number, body: Record<string, unknown> | null): CloudError {
  // A gateway in front of the service answered for it: the service itself is away.
  if ((status === 502 || status === 503 || status === 504) && typeof body?.message !== 'string') return unavailableError(status);
  const code = typeof body?.error === 'string' && body.error ? body.error : 'http';
  const message = typeof body?.message === 'string' && body.message ? body.message : httpMessage(status);
  return new CloudError(message, code, status, body);
}

export const badResponseError = (status: number) => new CloudError(SIGN_IN_MESSAGE, 'bad_response', status);

/** A message for the user out of any failure, without a leading "Error: ". */
export function messageOf(err: unknown): string {
  return (err instanceof Error ? err.message : String(err)).replace(/^Error: /, '');
}
