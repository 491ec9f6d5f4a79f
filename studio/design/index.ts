// The slide renderer and the starter designs, as the rest of the studio uses them.
export { THEMES, theme, type Theme, type ThemeSlot } from './themes';
export { TRADES, trade, type Trade } from './trades';
export { FONTS, fontStack, loadStudioFonts } from './fonts';
export { layoutText, type TextLayout } from './text';
export { drawSlide, type DrawOptions, type Library } from './draw';
export { loadPicture, setPictureUrlResolver, pictureAddress } from './pictures';
export { prepare, render, renderKey, publishPicture, thumbnail, cachedThumbnail, thumbnailKey, keepThumbnailsIn, PICTURE_UNAVAILABLE } from './render';
export type { KeptThumbnails, ThumbnailOptions } from './render';
export { DESIGNS, buildDesign, starterSet, galleryGroups, findDesign, type GalleryGroup, type StarterSlide } from './catalogue';
export { GROUP_HEADINGS, type StarterDesign, type DesignGroup } from './design-types';
export { recolour } from './recolour';
export { qrMatrix } from './qr';
