// The dialog registry and the pages of the views. Other parts of the studio add their own dialogs and
// pages here, so the shell never has to know them by name.
import type { ComponentType } from 'preact';
import type { MediaEntry } from '../../bridge/bridge';
import type { Modal, ModalType, ViewName } from '../../model/types';

export interface DialogProps<M extends Modal = Modal> {
  /** The dialog record as it stands in the view state. */
  modal: M;
  /** Closes this dialog (sets the dialog to none). */
  close: () => void;
}

const dialogs = new Map<string, ComponentType<DialogProps<any>>>();
const pages = new Map<string, ComponentType>();

export function registerDialog<M extends Modal>(type: ModalType, component: ComponentType<DialogProps<M>>): void {
  dialogs.set(type, component as ComponentType<DialogProps<any>>);
}

/** The dialog of a type; none for an unknown type. */
export function dialogFor(type: string): ComponentType<DialogProps<any>> | undefined {
  return dialogs.get(type);
}

export function registerPage(view: ViewName, component: ComponentType): void {
  pages.set(view, component);
}

export function pageFor(view: ViewName): ComponentType | undefined {
  return pages.get(view);
}

/** Services that other parts of the studio provide to the shell. */
export interface ShellServices {
  /** Adds picked or dropped files: to the open show, else as a new show. */
  addFiles(entries: MediaEntry[]): Promise<unknown>;
}

const services: Partial<ShellServices> = {};

export function provide<K extends keyof ShellServices>(name: K, run: ShellServices[K]): void {
  services[name] = run;
}

export function service<K extends keyof ShellServices>(name: K): ShellServices[K] | undefined {
  return services[name];
}
