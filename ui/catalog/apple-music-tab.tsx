/** The Apple Music tab of the library page. */
export function AppleMusicTab() {
  return null;
}
