// Reads an 8-bit RGB or RGBA PNG (what Image::save_png and Chromium's screenshots write)
// into { width, height, rgba }.
import zlib from 'node:zlib';

export function decodePng(buffer) {
  const signature = [137, 80, 78, 71, 13, 10, 26, 10];
  signature.forEach((b, i) => {
    if (buffer[i] !== b) throw new Error('not a PNG');
  });
  let offset = 8;
  let width = 0, height = 0, colorType = 0, depth = 0;
  const idat = [];
  while (offset < buffer.length) {
    const length = buffer.readUInt32BE(offset);
    const type = buffer.toString('latin1', offset + 4, offset + 8);
    const data = buffer.subarray(offset + 8, offset + 8 + length);
    if (type === 'IHDR') {
      width = data.readUInt32BE(0);
      height = data.readUInt32BE(4);
      depth = data[8];
      colorType = data[9];
      if (data[12] !== 0) throw new Error('interlaced PNG');
    } else if (type === 'IDAT') {
      idat.push(data);
    } else if (type === 'IEND') {
      break;
    }
    offset += 12 + length;
  }
  const channels = {0: 1, 2: 3, 4: 2, 6: 4}[colorType];
  if (depth !== 8 || !channels) throw new Error(`PNG of depth ${depth}, colour type ${colorType}`);
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const stride = width * channels;
  const pixels = Buffer.alloc(stride * height);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    const out = pixels.subarray(y * stride, (y + 1) * stride);
    const prev = y > 0 ? pixels.subarray((y - 1) * stride, y * stride) : null;
    for (let x = 0; x < stride; ++x) {
      const a = x >= channels ? out[x - channels] : 0;
      const b = prev ? prev[x] : 0;
      const c = prev && x >= channels ? prev[x - channels] : 0;
      let value = line[x];
      if (filter === 1) value += a;
      else if (filter === 2) value += b;
      else if (filter === 3) value += (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        value += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      out[x] = value & 255;
    }
  }
  const rgba = Buffer.alloc(width * height * 4);
  for (let i = 0; i < width * height; ++i) {
    const s = pixels.subarray(i * channels, (i + 1) * channels);
    const grey = channels <= 2;
    rgba[i * 4] = s[0];
    rgba[i * 4 + 1] = grey ? s[0] : s[1];
    rgba[i * 4 + 2] = grey ? s[0] : s[2];
    rgba[i * 4 + 3] = channels === 4 ? s[3] : channels === 2 ? s[1] : 255;
  }
  return {width, height, rgba};
}

// Mean absolute difference of the colour channels (0..255) of two pictures of one size.
export function meanDifference(a, b) {
  if (a.width !== b.width || a.height !== b.height) throw new Error('sizes differ');
  let sum = 0;
  for (let i = 0; i < a.rgba.length; i += 4)
    for (let c = 0; c < 3; ++c) sum += Math.abs(a.rgba[i + c] - b.rgba[i + c]);
  return sum / (a.width * a.height * 3);
}

// Statistics of a picture's brightness: its mean and the spread of its pixels (0..255).
export function brightness(picture) {
  const n = picture.width * picture.height;
  let sum = 0, sumSq = 0;
  for (let i = 0; i < picture.rgba.length; i += 4) {
    const l = 0.2126 * picture.rgba[i] + 0.7152 * picture.rgba[i + 1] + 0.0722 * picture.rgba[i + 2];
    sum += l;
    sumSq += l * l;
  }
  const mean = sum / n;
  return {mean, spread: Math.sqrt(Math.max(0, sumSq / n - mean * mean))};
}

// The mean colour (0..255 per channel) of a picture inside a rectangle of its pixels.
export function meanColour(picture, rect) {
  const sum = [0, 0, 0];
  let n = 0;
  for (let y = Math.max(0, Math.ceil(rect.y)); y < Math.min(picture.height, rect.y + rect.h); ++y)
    for (let x = Math.max(0, Math.ceil(rect.x)); x < Math.min(picture.width, rect.x + rect.w); ++x) {
      const i = (y * picture.width + x) * 4;
      for (let c = 0; c < 3; ++c) sum[c] += picture.rgba[i + c];
      ++n;
    }
  return sum.map((s) => s / Math.max(n, 1));
}
