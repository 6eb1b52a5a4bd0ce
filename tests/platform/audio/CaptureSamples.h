#pragma once
// The samples of a capture file (16-bit stereo behind a 44-byte WAV header), interleaved.

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

inline std::vector<int16_t> ReadCaptureSamples(const std::string& path, std::vector<uint8_t>* header = nullptr)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (header)
        header->assign(bytes.begin(), bytes.begin() + std::min<size_t>(44, bytes.size()));
    std::vector<int16_t> samples;
    for (size_t i = 44; i + 1 < bytes.size(); i += 2)
        samples.push_back(int16_t(uint16_t(bytes[i] | bytes[i + 1] << 8)));
    return samples;
}
