// The inspector beside the editor's canvas. It reads what it shows from the store's view state
// (showId, slideId, elId) and changes the document only through the named operations.
export function Inspector() {
  return null;
}
