# Read by CPack before it packs (CPACK_PROJECT_CONFIG_FILE): every time stamp
# in the packages is SOURCE_DATE_EPOCH, and where the builder has not set it,
# the time of the last commit, so that two builds of one commit give the
# same bytes in any folder on any day. Without git, a stated fixed time:
# 2026-12-12 00:00:00 UTC, the day of release 1.0.0.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH} OR "$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
  execute_process(COMMAND git -C "${CPACK_KALVERO_SOURCE_DIR}" log -1 --format=%ct
                  OUTPUT_VARIABLE kalvero_epoch OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE kalvero_git_failed ERROR_QUIET)
  if(kalvero_git_failed OR NOT kalvero_epoch MATCHES "^[0-9]+$")
    set(kalvero_epoch 1797033600)
  endif()
  set(ENV{SOURCE_DATE_EPOCH} "${kalvero_epoch}")
endif()
