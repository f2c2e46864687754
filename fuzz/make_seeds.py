#!/usr/bin/env python3
"""Makes the seed inputs of the fuzz targets that are not kept as text in fuzz/seeds/.

usage: make_seeds.py OUTDIR

OUTDIR/wave_reader: small wave files of every layout the reader meets (8, 16, 24 and 32-bit
PCM, 32 and 64-bit float, A-law and mu-law, 1 to 8 channels, the extensible header, zero-length
data) and malformed ones (truncated headers, absurd chunk sizes, zero channels, a zero rate),
plus AIFF, FLAC, W64, CAF, AU and ADPCM files when SoX is there to make them.
OUTDIR/buffer_handler: scripts for the buffer handler target (see fuzz_buffer_handler.cpp).
"""
import math
import os
import shutil
import struct
import subprocess
import sys
import tempfile

FRAMES = 48
RATE = 44100


def sine(frames, channels):
    """Interleaved samples in -1..1: a tone per channel, the right a little behind."""
    return [math.sin(2 * math.pi * (f - 3 * c) / 16) * 0.8
            for f in range(frames) for c in range(channels)]


def pcm_bytes(samples, bits):
    out = bytearray()
    for s in samples:
        if bits == 8:
            out += struct.pack('<B', int(round(s * 127)) + 128)
        else:
            full = (1 << (bits - 1)) - 1
            out += int(round(s * full)).to_bytes(bits // 8, 'little', signed=True)
    return bytes(out)


def float_bytes(samples, bits):
    return struct.pack('<%d%s' % (len(samples), 'f' if bits == 32 else 'd'), *samples)


def law_bytes(samples):
    # Any byte is a valid A-law or mu-law code; the tone's shape does not matter here.
    return bytes((int((s + 1) * 127.5) & 0xFF) for s in samples)


def riff(fmt_chunk, data, extra_chunks=b'', riff_size=None, data_size=None):
    data_chunk = b'data' + struct.pack('<I', len(data) if data_size is None else data_size) + data
    body = b'WAVE' + fmt_chunk + extra_chunks + data_chunk
    return b'RIFF' + struct.pack('<I', len(body) if riff_size is None else riff_size) + body


def fmt(tag, channels, bits, rate=RATE, block_align=None, chunk_size=None, extensible_of=None):
    align = channels * ((bits + 7) // 8) if block_align is None else block_align
    body = struct.pack('<HHIIHH', tag, channels, rate, rate * align, align, bits)
    if extensible_of is not None:
        guid = struct.pack('<H', extensible_of) + b'\x00\x00\x00\x00\x10\x00\x80\x00\x00\xaa\x00\x38\x9b\x71'
        body += struct.pack('<HHI', 22, bits, (1 << channels) - 1) + guid
    return b'fmt ' + struct.pack('<I', len(body) if chunk_size is None else chunk_size) + body


def wave_seeds():
    seeds = {}
    for bits in (8, 16, 24, 32):
        for channels in (1, 2, 3, 8):
            seeds['pcm%d_%dch.wav' % (bits, channels)] = riff(
                fmt(1, channels, bits), pcm_bytes(sine(FRAMES, channels), bits))
    for bits in (32, 64):
        for channels in (1, 2):
            samples = sine(FRAMES, channels)
            samples[:4] = [2.5, -7.0, float('inf'), float('nan')][:len(samples)]
            seeds['float%d_%dch.wav' % (bits, channels)] = riff(
                fmt(3, channels, bits), float_bytes(samples, bits))
    seeds['alaw.wav'] = riff(fmt(6, 2, 8), law_bytes(sine(FRAMES, 2)))
    seeds['mulaw.wav'] = riff(fmt(7, 1, 8), law_bytes(sine(FRAMES, 1)))
    seeds['extensible24_6ch.wav'] = riff(
        fmt(0xFFFE, 6, 24, extensible_of=1), pcm_bytes(sine(16, 6), 24))
    seeds['extensible_float.wav'] = riff(
        fmt(0xFFFE, 2, 32, extensible_of=3), float_bytes(sine(16, 2), 32))

    stereo16 = riff(fmt(1, 2, 16), pcm_bytes(sine(FRAMES, 2), 16))
    seeds['empty_data.wav'] = riff(fmt(1, 2, 16), b'')
    seeds['odd_data.wav'] = riff(fmt(1, 2, 16), b'\x01\x02\x03')
    for cut in (4, 12, 20, 36, 43, 47):
        seeds['truncated_%d.wav' % cut] = stereo16[:cut]
    data = pcm_bytes(sine(FRAMES, 2), 16)
    seeds['huge_data_size.wav'] = riff(fmt(1, 2, 16), data, data_size=0xFFFFFFFF)
    seeds['huge_riff_size.wav'] = riff(fmt(1, 2, 16), data, riff_size=0xFFFFFFF0)
    seeds['zero_riff_size.wav'] = riff(fmt(1, 2, 16), data, riff_size=0)
    seeds['huge_fmt_size.wav'] = riff(fmt(1, 2, 16, chunk_size=0x7FFFFFF0), data)
    seeds['huge_unknown_chunk.wav'] = riff(
        fmt(1, 2, 16), data, extra_chunks=b'LIST' + struct.pack('<I', 0xFFFFFFF8) + b'INFO')
    seeds['two_data_chunks.wav'] = riff(fmt(1, 2, 16), data, extra_chunks=b'data\x04\x00\x00\x00abcd')
    seeds['zero_channels.wav'] = riff(fmt(1, 0, 16, block_align=4), data)
    seeds['zero_rate.wav'] = riff(fmt(1, 2, 16, rate=0), data)
    seeds['zero_block_align.wav'] = riff(fmt(1, 2, 16, block_align=0), data)
    seeds['zero_bits.wav'] = riff(fmt(1, 2, 0, block_align=4), data)
    seeds['bits12.wav'] = riff(fmt(1, 2, 12), data)
    seeds['bits64_int.wav'] = riff(fmt(1, 1, 64), data)
    seeds['many_channels.wav'] = riff(fmt(1, 1024, 16), data)
    seeds['unknown_tag.wav'] = riff(fmt(0x1234, 2, 16), data)
    return seeds


def sox_seeds(directory):
    """Other containers and codecs, from SoX; none when SoX is missing."""
    if shutil.which('sox') is None:
        return
    made = [
        ('sox.aiff', []), ('sox_float.aifc', ['-e', 'floating-point', '-b', '32']),
        ('sox.flac', []), ('sox.w64', []), ('sox.caf', []), ('sox.au', []),
        ('sox_ima_adpcm.wav', ['-e', 'ima-adpcm']), ('sox_ms_adpcm.wav', ['-e', 'ms-adpcm']),
        ('sox_gsm.wav', ['-e', 'gsm-full-rate', '-r', '8000', '-c', '1']),
    ]
    for name, encoding in made:
        out = os.path.join(directory, name)
        subprocess.run(['sox', '-R', '-n', '-c', '2', '-r', '8000'] + encoding +
                       [out, 'synth', '0.02', 'sine', '440'],
                       check=False, stderr=subprocess.DEVNULL)


def buffer_script(flags, block, commands):
    return bytes([flags, block]) + b''.join(commands)


def buffer_command(length, payload=b'', repeats=1, big=False):
    op = ((repeats - 1) << 3) | (4 if big else 0)
    return bytes([op]) + struct.pack('<H', length) + payload


def buffer_seeds():
    stereo_corr = 0b0110
    tone = pcm_bytes(sine(64, 2), 16)
    seeds = {
        # Live, stereo, correlation on, saving: 4096-byte buffers at the shortest block.
        'live_4096.bin': buffer_script(stereo_corr | 0b1001, 0x90,
                                       [buffer_command(4096, tone, repeats=4)]),
        # Playback at the longest block: sixteen buffers of 65536 + 4092 bytes fill it.
        'playback_65536.bin': buffer_script(stereo_corr | 0b0001_0000, 0x08,
                                            [buffer_command(4092, tone, 16, big=True)]),
        # Odd lengths, an empty buffer, steps up and down, gates toggled.
        'odd_and_steps.bin': buffer_script(stereo_corr | 1, 0x12, [
            buffer_command(1), buffer_command(3, b'\x00\x80\xff'), buffer_command(0),
            bytes([2]), buffer_command(1023, tone, 3), bytes([2 | 4]), bytes([3 | 8]),
            buffer_command(4097, tone, 2), bytes([3 | 8 | 16]), bytes([2 | 8]),
            buffer_command(8191, b'', 8)]),
        # Mono: every pair metered, nothing stored; extreme samples.
        'mono_extremes.bin': buffer_script(0b0100, 0x03, [buffer_command(65535, b'', 4)]),
    }
    return seeds


def write_all(directory, seeds):
    os.makedirs(directory, exist_ok=True)
    for name, data in seeds.items():
        with open(os.path.join(directory, name), 'wb') as f:
            f.write(data)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    out = sys.argv[1]
    wave_dir = os.path.join(out, 'wave_reader')
    write_all(wave_dir, wave_seeds())
    sox_seeds(wave_dir)
    write_all(os.path.join(out, 'buffer_handler'), buffer_seeds())


if __name__ == '__main__':
    main()
