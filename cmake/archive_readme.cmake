# cmake -DREADME=README.md -DOUT=PATH -DHOLDS="NAME;..." -P archive_readme.cmake
# The README as an archive holds it: a link to a file of the source tree
# that the archive lacks (HOLDS names what it has) becomes the file's name
# in code, "in the source tree", so that no link leads nowhere; a link to
# a heading, or to a file the archive has, stays. The manual it holds is
# the web page zividuvu.html, not the page for man: the sentence that
# tells how to read the manual says so.
cmake_minimum_required(VERSION 3.25)
file(READ ${README} text)
set(man_words "is the manual page `zividuvu.1`: `man ./zividuvu.1`, or `man zividuvu` once `cmake --install build` has put it beside the tool.")
string(REGEX REPLACE "([].[()*+?^$|\\])" "\\\\\\1" man_pattern "${man_words}")
string(REPLACE " " "[ \n]+" man_pattern "${man_pattern}")
string(REGEX MATCH "${man_pattern}" found "${text}")
if(NOT found)
  message(FATAL_ERROR "${README} no longer says \"${man_words}\": say in cmake/archive_readme.cmake what the archive's README says instead")
endif()
string(REPLACE "${found}" "is the manual, in this folder as the web page `zividuvu.html`:\nopen it in a web browser." text "${text}")
string(REGEX MATCHALL "\\[[^]]*\\]\\([^)#:]+\\)" links "${text}")
list(REMOVE_DUPLICATES links)
foreach(link IN LISTS links)
  string(REGEX REPLACE "^\\[([^]]*)\\]\\(([^)]*)\\)$" "\\1" words "${link}")
  string(REGEX REPLACE "^\\[([^]]*)\\]\\(([^)]*)\\)$" "\\2" target "${link}")
  if(target IN_LIST HOLDS)
    continue()
  endif()
  if(words STREQUAL target)
    set(plain "`${target}` in the source tree")
  else()
    set(plain "${words} (`${target}` in the source tree)")
  endif()
  string(REPLACE "${link}" "${plain}" text "${text}")
endforeach()
file(WRITE ${OUT}.new "${text}")
file(RENAME ${OUT}.new ${OUT})
