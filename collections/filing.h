// The filing step shared by AddFile and the parallel build: one file into its set, with
// its digest and signature computed here or handed over by a worker.
#pragma once

#include <optional>
#include <string>

#include "collections/collection.h"

namespace glanoir {

struct PrecomputedFile {
  std::optional<FileDigest> digest;  // none: the file could not be read
  TBmp signature;                    // empty: not computed
};

// AddFile; with `precomputed`, its digest and signature stand for reading the file.
TSerieItem* FileItem(TCollec& collec, const std::string& sub_folder, const std::string& file_name,
                     int32_t file_size, WebNode* web_node, PrecomputedFile* precomputed);

}  // namespace glanoir
