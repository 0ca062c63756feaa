// Runs in an isolated script world that page script cannot reach. It forwards each
// text posted through window.ipc in this frame to the native side, stamped with
// this frame's own URL and origin and whether it is the top-level frame. Anything
// but a string is dropped: the native side takes text only.
(function () {
  var handler = window.webkit.messageHandlers.velquoraIpc;
  window.addEventListener(
    'velquora:ipc-message',
    function (event) {
      // Registered before any page script, so this runs first: no page listener
      // on window ever sees the message.
      event.stopImmediatePropagation();
      var message = event.detail;
      if (typeof message !== 'string') {
        return;
      }
      handler.postMessage({
        text: message,
        url: String(window.location.href),
        origin: String(window.location.origin),
        top: window.top === window.self,
      });
    },
    true
  );
})();
