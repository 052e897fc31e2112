// The page side of the bridge between the program's own pages and the
// program, the same on every platform: it applies the window's page policy
// at once and sends a snapshot of every click the customer makes. The
// platform fills in the policy, whether clicks are sent, and its own way
// of talking to the program (the placeholders in per cent signs).
//
// Only what the customer did counts: events a script made (isTrusted false)
// are ignored.
(function () {
  'use strict';
  var policy = %POLICY%;
  var sendClicks = %CLICKS%;
  var bridge = null;
  // The platform's part: it sets `bridge` (click, contextMenu, keyDown,
  // mouseMove), now or once its channel is open, or returns where the
  // program does not listen.
  %CONNECT%
  window.ovSetPolicy = function (p) { policy = p; };
  var wanted = ['ovcustomer', 'filename'];
  var kMaxPath = 102;

  // The clicked element and its ancestors up to the root element.
  function pathOf(target) {
    var path = [];
    var node = target;
    if (node && node.nodeType !== 1) node = node.parentNode;
    while (node && node.nodeType === 1 && path.length < kMaxPath) {
      var attributes = Object.create(null);
      for (var i = 0; i < node.attributes.length; ++i) {
        var name = node.attributes[i].name.toLowerCase();
        if (wanted.indexOf(name) >= 0) attributes[name] = node.attributes[i].value;
      }
      path.push({id: node.getAttribute('id') || '', attributes: attributes});
      node = node.parentNode;
    }
    return path;
  }

  // Every id or name with a value; a name that several elements hold has
  // no single value and is left out.
  function fieldsOf() {
    var owners = new Map();
    var all = document.getElementsByTagName('*');
    for (var i = 0; i < all.length; ++i) {
      var e = all[i];
      var id = e.getAttribute('id');
      var name = e.getAttribute('name');
      var keys = [];
      if (id) keys.push(id);
      if (name && name !== id) keys.push(name);
      keys.forEach(function (k) {
        var o = owners.get(k);
        if (o) o.count++; else owners.set(k, {count: 1, element: e});
      });
    }
    var fields = Object.create(null);
    owners.forEach(function (o, k) {
      if (o.count !== 1 || !('value' in o.element)) return;
      var v = o.element.value;
      if (v !== undefined && v !== null) fields[k] = String(v);
    });
    return fields;
  }

  // A click is read as it bubbles up to the document, after the page's own
  // handlers: a page that checks or rewrites its fields has done so, and a
  // page that stopped the click's propagation has kept it to itself.
  if (sendClicks) {
    document.addEventListener('click', function (event) {
      if (!event.isTrusted) return;
      if (!policy.clickDefault) event.preventDefault();
      if (bridge) bridge.click(JSON.stringify({path: pathOf(event.target), fields: fieldsOf()}));
    }, false);
  }
  document.addEventListener('contextmenu', function (event) {
    if (!event.isTrusted) return;
    if (!policy.contextMenu) event.preventDefault();
    if (bridge) bridge.contextMenu();
  }, true);
  document.addEventListener('keydown', function (event) {
    if (event.isTrusted && policy.forwardActivity && bridge) bridge.keyDown();
  }, true);
  document.addEventListener('mousemove', function (event) {
    if (event.isTrusted && policy.forwardActivity && bridge) bridge.mouseMove();
  }, true);
})();
