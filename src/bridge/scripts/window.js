// Drag regions: a primary-button press on an element marked data-shell-drag-region
// (and not "false") moves the window; a double press maximises or restores it. Only
// the element pressed counts, not its ancestors.
const osName = __TEMPLATE_os_name__
void osName
const attribute = 'data-shell-drag-region'
document.addEventListener('mousedown', (event) => {
  const target = event.target
  if (
    !target ||
    typeof target.hasAttribute !== 'function' ||
    !target.hasAttribute(attribute) ||
    target.getAttribute(attribute) === 'false' ||
    event.button !== 0 ||
    (event.detail !== 1 && event.detail !== 2)
  ) {
    return
  }
  event.preventDefault()
  event.stopImmediatePropagation()
  const command = event.detail === 2 ? 'internal_toggle_maximize' : 'start_dragging'
  window.__SHELL_INTERNALS__.invoke('plugin:window|' + command)
})
