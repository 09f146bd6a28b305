// The resource builder: turns a manifest of names, flags and picture files into the image
// resource file, palette files and stand-alone image files the client reads.
//
// Manifest lines (blank lines and lines starting with '#' are skipped):
//   res <name> <disk|keep|once> <picture>   an entry of the resource file, in manifest order
//   img <name> <picture>                    a stand-alone "<name>.img"
//   pal <name> <palette>                    "<name>.pal"
// A picture file is an 8-bit image as the client holds it in memory: int16 width, height and
// bits per pixel (little-endian), then width x height bytes. A palette file is the 1024 bytes
// of the palette. Paths are relative to the manifest's folder.
#pragma once
#include <string>

// Builds everything into out_dir; the resource file is named res_name. Nothing is replaced
// unless the whole manifest checks out. Returns 0, or -1 with the reason in *error.
[[nodiscard]] int resbuild(const std::string& manifest, const std::string& out_dir,
                           const std::string& res_name, std::string* error);

// A name the client can look up: 1 to 8 letters, digits or underscores.
bool resbuild_name_ok(const std::string& name);
