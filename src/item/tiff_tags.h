#pragma once
// The numbers of the TIFF fields the program reads from a directory, and the
// planar configuration that keeps each sample in a plane of its own.
#include <cstdint>

inline constexpr uint16_t kTiffImageWidthTag = 256;
inline constexpr uint16_t kTiffImageLengthTag = 257;
inline constexpr uint16_t kTiffBitsPerSampleTag = 258;
inline constexpr uint16_t kTiffCompressionTag = 259;
inline constexpr uint16_t kTiffPhotometricTag = 262;
inline constexpr uint16_t kTiffStripOffsetsTag = 273;
inline constexpr uint16_t kTiffSamplesPerPixelTag = 277;
inline constexpr uint16_t kTiffRowsPerStripTag = 278;
inline constexpr uint16_t kTiffStripByteCountsTag = 279;
inline constexpr uint16_t kTiffPlanarConfigTag = 284;
inline constexpr uint16_t kTiffTileWidthTag = 322;
inline constexpr uint16_t kTiffTileLengthTag = 323;
inline constexpr uint16_t kTiffTileOffsetsTag = 324;
inline constexpr uint16_t kTiffTileByteCountsTag = 325;
inline constexpr uint16_t kTiffSampleFormatTag = 339;
inline constexpr uint16_t kTiffJpegInterchangeFormatTag = 513;

inline constexpr uint16_t kTiffSeparatePlanes = 2;
