// Message channel of every frame: window.ipc.postMessage(message) hands a string,
// unchanged, to the runtime's own channel of this frame, which stamps it with the
// posting document's URL. The texts carry the bridge's secret, so the runtime's
// function and the built-ins used to call it are captured now, before any page
// script runs; a page that later replaces window.chrome.webview.postMessage or
// Function.prototype.apply neither sees nor redirects the messages. Anything but a
// string is dropped: the native side takes text only.
(function () {
  'use strict';
  var webview = window.chrome && window.chrome.webview;
  var post = webview ? webview.postMessage : null;
  var apply = Reflect.apply;
  Object.defineProperty(window, 'ipc', {
    value: Object.freeze({
      postMessage: function (message) {
        if (post === null || typeof message !== 'string') {
          return;
        }
        apply(post, webview, [message]);
      },
    }),
  });
})();
