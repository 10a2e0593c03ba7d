# cmake -DREADME=README.md -DOUT=PATH -DHOLDS="NAME;..." -P archive_readme.cmake
# The README as an archive holds it: a link to a file of the source tree
# that the archive lacks (HOLDS names what it has) becomes the file's name
# in code, "in the source tree", so that no link leads nowhere; a link to
# a heading, or to a file the archive has, stays.
cmake_minimum_required(VERSION 3.25)
file(READ ${README} text)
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
