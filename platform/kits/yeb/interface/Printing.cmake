# The print job class: spool files and the print server's requests. Its
# tests live with the print server (printing/), which they need.
target_sources(yeb PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/src/PrintJob.cpp
)
