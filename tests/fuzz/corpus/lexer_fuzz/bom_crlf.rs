fn bom() {}
