"""The end-to-end scenarios, one module a topic; each registers itself."""
