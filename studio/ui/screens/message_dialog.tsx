// Puts a short message along the bottom of a screen for a few minutes.
import { useState } from 'preact/hooks';
import * as cloud from '../../publish/cloud/client';
import { messageOf } from '../../publish/cloud/errors';
import { refreshScreens } from '../../publish/cloud/screen_list';
import type { CloudScreen } from '../../publish/cloud/types';
import type { Modal } from '../../model/types';
import { Button } from '../controls/button';
import { Segmented } from '../controls/choices';
import { DialogFrame } from '../controls/dialog_frame';
import { Field } from '../controls/field';
import { useStudio } from '../shell/context';
import type { DialogProps } from '../shell/registry';
import { ACTION_TOAST_MS } from './actions';
import { MESSAGE_MAX, MESSAGE_MINUTES, messageToSend, messageUntil, minutesWord } from './message_text';
import { quoted } from './screen_words';

export interface MessageModal extends Modal {
  type: 'message';
  screen: CloudScreen;
}

const SUGGESTIONS = ['Back soon', 'We are closing soon', 'Please ask at the counter', 'Happy birthday!'];
const SENT_TOAST_MS = 8000;

export function MessageDialog({ modal, close }: DialogProps<MessageModal>) {
  const { store } = useStudio();
  const { screen } = modal;
  const [text, setText] = useState('');
  const [minutes, setMinutes] = useState<number>(5);
  const [busy, setBusy] = useState(false);
  const words = messageToSend(text);
  const tall = (screen.device?.height ?? 0) > (screen.device?.width ?? 0);

  const send = async () => {
    if (!words || busy) return;
    setBusy(true);
    try {
      await cloud.message(screen.id, minutes, words);
    } catch (err) {
      store.toast(messageOf(err), 'bad', ACTION_TOAST_MS);
      setBusy(false);
      return;
    }
    const until = messageUntil(store.now(), minutes);
    store.update((d) => {
      d.prefs.msgs = { ...(d.prefs.msgs ?? {}), [screen.id]: { text: words, until } };
    }, false);
    close();
    store.toast(`Your message appears on ${quoted(screen.name)} within a few seconds and stays for ${minutesWord(minutes)}.`, 'ok', SENT_TOAST_MS);
    void refreshScreens(true);
  };

  return (
    <DialogFrame
      title={`Write a message on ${quoted(screen.name)}`}
      subtitle="Your words appear along the bottom of the screen, on top of the show. The show keeps playing."
      onClose={close}
      initialFocus="textarea"
      footer={
        <Button kind="primary" size="big" icon="msg" busy={busy} disabled={!words} onClick={() => void send()}>Show the message</Button>
      }
    >
      <div class="message-form">
        <Field label="Your message">
          {(id) => (
            <textarea
              id={id}
              class="text-input message-box"
              rows={3}
              maxLength={MESSAGE_MAX}
              placeholder="For example: Back soon"
              value={text}
              onInput={(e) => setText((e.currentTarget as HTMLTextAreaElement).value)}
              onKeyDown={(e) => {
                if (e.key === 'Enter' && !e.shiftKey) {
                  e.preventDefault();
                  void send();
                }
              }}
            />
          )}
        </Field>
        <div class="message-suggestions" role="group" aria-label="Suggestions">
          {SUGGESTIONS.map((s) => (
            <Button key={s} size="small" kind="soft" onClick={() => setText(s)}>{s}</Button>
          ))}
        </div>
        <div class={tall ? 'message-preview tall' : 'message-preview'} aria-hidden="true">
          <span class="message-preview-bar">{words || 'Your message'}</span>
        </div>
        <Segmented
          label="Stays for"
          options={MESSAGE_MINUTES.map((n) => ({ value: n as number, label: minutesWord(n) }))}
          value={minutes}
          onChange={setMinutes}
        />
        <p class="fine-print">
          It shows on the screen within a few seconds. You can take it off again sooner, from {'\u201C'}My screens{'\u201D'}. For anything that must stay longer, make a slide instead.
        </p>
      </div>
    </DialogFrame>
  );
}
