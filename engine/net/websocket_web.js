// The browser's WebSocket for engine/net/websocket_client_web.cpp. Events wait here, in
// order, until the transport polls them on the main thread, so no browser callback ever
// reaches into C++ memory that may be gone.
mergeInto(LibraryManager.library, {
  $KorvaneSockets: {next: 1, byId: {}},

  korvane_ws_open__deps: ['$KorvaneSockets'],
  korvane_ws_open: function(urlPtr) {
    var url = UTF8ToString(urlPtr);
    var socket;
    try {
      socket = new WebSocket(url);
    } catch (e) {
      return 0;  // a malformed address or a port the browser refuses
    }
    socket.binaryType = 'arraybuffer';
    var id = KorvaneSockets.next++;
    var entry = {socket: socket, events: [], opened: false};
    KorvaneSockets.byId[id] = entry;
    socket.onopen = function() {
      entry.opened = true;
      entry.events.push({type: 1});
    };
    socket.onmessage = function(e) {
      // Text frames are not part of the protocol: they are counted and dropped.
      if (typeof e.data === 'string') {
        entry.events.push({type: 4});
      } else {
        entry.events.push({type: 2, data: new Uint8Array(e.data)});
      }
    };
    socket.onclose = function(e) {
      entry.events.push({type: 3, code: e.code, reason: e.reason || ''});
    };
    return id;
  },

  // The next event's kind (0: none, 1: open, 2: binary message, 3: closed, 4: text message)
  // and its size in bytes: the message, or the close reason in UTF-8 with its terminator.
  korvane_ws_peek__deps: ['$KorvaneSockets'],
  korvane_ws_peek: function(id, sizePtr) {
    var entry = KorvaneSockets.byId[id];
    if (!entry || entry.events.length === 0) return 0;
    var event = entry.events[0];
    var size = 0;
    if (event.type === 2) size = event.data.length;
    if (event.type === 3) size = lengthBytesUTF8(event.code + ' ' + event.reason) + 1;
    HEAP32[sizePtr >> 2] = size;
    return event.type;
  },

  // Removes the next event, copying its bytes (see korvane_ws_peek) to `buffer`.
  korvane_ws_take__deps: ['$KorvaneSockets'],
  korvane_ws_take: function(id, buffer, size) {
    var entry = KorvaneSockets.byId[id];
    if (!entry || entry.events.length === 0) return;
    var event = entry.events.shift();
    if (event.type === 2 && size >= event.data.length) HEAPU8.set(event.data, buffer);
    if (event.type === 3) stringToUTF8(event.code + ' ' + event.reason, buffer, size);
  },

  korvane_ws_send__deps: ['$KorvaneSockets'],
  korvane_ws_send: function(id, data, size) {
    var entry = KorvaneSockets.byId[id];
    if (!entry || entry.socket.readyState !== 1) return 0;
    // A copy: the socket must not hold a view of memory that changes or grows.
    entry.socket.send(HEAPU8.slice(data, data + size));
    return 1;
  },

  korvane_ws_is_open__deps: ['$KorvaneSockets'],
  korvane_ws_is_open: function(id) {
    var entry = KorvaneSockets.byId[id];
    return entry && entry.socket.readyState === 1 ? 1 : 0;
  },

  korvane_ws_buffered__deps: ['$KorvaneSockets'],
  korvane_ws_buffered: function(id) {
    var entry = KorvaneSockets.byId[id];
    return entry ? entry.socket.bufferedAmount : 0;
  },

  // Closes (when open or opening) and forgets the socket; none of its events follow.
  korvane_ws_close__deps: ['$KorvaneSockets'],
  korvane_ws_close: function(id) {
    var entry = KorvaneSockets.byId[id];
    if (!entry) return;
    var socket = entry.socket;
    socket.onopen = socket.onmessage = socket.onclose = null;
    if (socket.readyState === 0 || socket.readyState === 1) socket.close(1000);
    delete KorvaneSockets.byId[id];
  },
});
