// Message channel of every frame: window.ipc.postMessage(text) hands the text, as
// a DOM event, to the forwarder that runs in an isolated script world of the same
// frame. The built-ins are captured now so that page script cannot intercept later
// messages by replacing them.
(function () {
  var dispatch = EventTarget.prototype.dispatchEvent;
  var MessageEvent = CustomEvent;
  var target = window;
  window.ipc = Object.freeze({
    postMessage: function (message) {
      dispatch.call(target, new MessageEvent('velquora:ipc-message', { detail: String(message) }));
    },
  });
})();
