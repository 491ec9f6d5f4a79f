import { useEffect, useRef, useState } from 'preact/hooks';

/**
 * What a box shows while it is typed in: starts as the stored value and follows it when the value
 * changes from outside (undo, another control). Its first effect runs after the box is painted, so
 * it must not set the text again then: that would wipe what was typed before the first paint.
 */
export function useTypedText(stored: string): [string, (text: string) => void] {
  const [text, setText] = useState(stored);
  const followed = useRef(stored);
  useEffect(() => {
    if (followed.current === stored) return;
    followed.current = stored;
    setText(stored);
  }, [stored]);
  return [text, setText];
}
