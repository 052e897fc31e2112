"""Runs one end-to-end test for CTest: exit 0 passed, 77 skipped, 1 failed."""
import sys
import unittest

sys.dont_write_bytecode = True
result = unittest.TextTestRunner(verbosity=2).run(unittest.defaultTestLoader.loadTestsFromName(sys.argv[1]))
if not result.wasSuccessful():
    sys.exit(1)
sys.exit(77 if result.skipped and result.testsRun == len(result.skipped) else 0)
