// Work on the nodes of the hunt tree: loading pages, images and thumbnails, the walks
// that do it over a subtree, and the smaller operations on nodes. Callers hold the
// command lock; every download inside gives it up while its bytes travel, so the walks
// check the nodes again one by one.
#pragma once

#include <string>
#include <string_view>

namespace glanoir {

class TWinHTTP;

// Downloads the page into "index.html" of its folder, keeps its text in PageText and
// deletes the file. True when the download succeeded.
bool LoadPage(TWinHTTP& node);
// Downloads the image to its LocalPath, which it keeps.
bool LoadImage(TWinHTTP& node);
// Downloads and decodes the thumbnail into Picture. True when both succeeded.
bool LoadThumbnail(TWinHTTP& node);

// Walks over the subtree, children before the node: true when not stopped and every
// load succeeded.
bool LoadPagesWalk(TWinHTTP& node);
bool LoadImagesWalk(TWinHTTP& node);
bool LoadThumbnailsWalk(TWinHTTP& node);
// Loads at most one thumbnail per page of the root; returns how many it loaded.
int ThumbnailPass(TWinHTTP& root);

// Turns complete JPEG files green and missing green images yellow.
void RecheckImages(TWinHTTP& node);
// Forgets every thumbnail of the subtree.
void DropThumbnails(TWinHTTP& node);

// Shows the node with another program: a page in the default browser; an image (its
// stored file) with the image editor of the settings, or the default handler.
void OpenNode(const TWinHTTP& node);
// An image as OpenNode; for a page, its folder.
void ExploreNode(const TWinHTTP& node);

// Gives the prefix to the node and every node below it (not to the root).
void SetPrefixTree(TWinHTTP& node, const std::string& prefix);

// The hint of a tile label after a prefix was set: prefix + ":" + the old hint, where an
// old hint that holds a ":" before its last character first loses everything up to and
// including its first ":".
std::string PrefixedHint(std::string_view prefix, std::string_view old_hint);

}  // namespace glanoir
