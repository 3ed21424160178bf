#!/usr/bin/env bash
# Stands in for the system's default browser and mail program during desktop tests: records
# every address it is asked to open.
printf '%s\n' "$1" >>"${KESTO_OPENED_LINKS:?}"
