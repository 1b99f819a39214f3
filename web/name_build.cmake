# Writes the service worker for the site in SITE: its list of FILES, and a
# build name made of their contents, so that any change to any of them is
# a new build to the browsers that kept the old one.
set(contents "")
set(listed "")
foreach(file IN LISTS FILES)
  file(SHA256 ${SITE}/${file} hash)
  string(APPEND contents "${file} ${hash}\n")
  string(APPEND listed "'${file}', ")
endforeach()
string(SHA256 build "${contents}")
string(SUBSTRING ${build} 0 16 SITE_BUILD)
string(REGEX REPLACE ", $" "" SITE_FILES "${listed}")
configure_file(${TEMPLATE} ${SITE}/sw.js @ONLY)
