#pragma once
// Removes a folder with everything in it without ever entering a link: a
// symbolic link or junction inside it is removed itself (as a folder or as a
// file entry), and whatever it leads to stays untouched. Used for folders of
// our own making in the temporary folder, where someone else may have
// planted a link.
#include <string>

namespace file_tree {

// Errors are ignored: what cannot be removed stays. A path that is itself a
// link loses only the link.
void remove_tree_not_following_links(const std::wstring& path);

}  // namespace file_tree
