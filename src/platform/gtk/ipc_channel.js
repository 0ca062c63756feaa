// Message channel of every frame: window.ipc.postMessage(message) hands its
// argument, unchanged, as a DOM event to the forwarder that runs in an isolated
// script world of the same frame. The texts carry the bridge's secret, so nothing
// page script can replace or observe is touched on the way: the built-ins are
// captured now, before any page script runs, the event's init dictionary has no
// prototype (no getter on Object.prototype sees it), and the forwarder stops the
// event before any page listener runs.
(function () {
  'use strict';
  var apply = Reflect.apply;
  var dispatch = EventTarget.prototype.dispatchEvent;
  var MessageEvent = CustomEvent;
  var create = Object.create;
  var target = window;
  Object.defineProperty(window, 'ipc', {
    value: Object.freeze({
      postMessage: function (message) {
        var init = create(null);
        init.detail = message;
        apply(dispatch, target, [new MessageEvent('velquora:ipc-message', init)]);
      },
    }),
  });
})();
