// With TAGS: every label of the project against its tag. A tag holds each
// file the label covers with the bytes of the version it names, and nothing
// else; with TREE=history the folders too, exactly as the SourceSafe client
// rebuilds the project for that label.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

namespace verify {

/// The files (relative path to bytes) and folders of one side of a tag.
struct TagTree {
  std::map<std::string, std::string> files;
  std::set<std::string> folders;
};

/// From `svn log -v --xml` of the TAGS folder at `tagsPath` (the
/// repository path, "/Product/tags"): each tag folder to the label names
/// its revisions' messages end in (`(label "name")`).
std::map<std::string, std::set<std::string>> TagsOfLabels(const std::string& logXml,
                                                          const std::string& tagsPath);

/// The tag folders of `svn ls` of the TAGS folder.
std::set<std::string> ListedTags(const std::string& ls);

/// One line per difference between the label's tree and its tag's;
/// `folders`: compare folders too. The client rebuilds no item deleted
/// since: what the tag holds at or below a path of `gone` is not counted.
std::vector<std::string> CompareTag(const std::string& tag, const std::string& label,
                                    const TagTree& expected, const TagTree& actual, bool folders,
                                    const std::set<std::string>& gone = {});

/// Every label against the tags: one line for a label with no tag, for a
/// tag that stands for no label, and for a tag whose folder is not the
/// label's name as a path segment (numbered " (N)" when two names meet).
/// `labels`: the names SourceSafe knows, in any letter case.
std::vector<std::string> MatchTags(const std::set<std::string>& labels,
                                   const std::map<std::string, std::set<std::string>>& byTag,
                                   const std::set<std::string>& listed,
                                   std::map<std::string, std::string>* tagOfLabel);

}  // namespace verify
